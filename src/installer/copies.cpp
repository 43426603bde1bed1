// The custom action's decisions, portable.
