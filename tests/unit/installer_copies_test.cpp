// The custom action's decisions.
