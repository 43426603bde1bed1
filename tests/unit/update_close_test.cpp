// The close for an update.
