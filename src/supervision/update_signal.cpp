// Whether a close for an update may be believed, portable.
