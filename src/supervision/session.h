// Windows ending the session (log-off, shut-down): never start a server into it.
#pragma once

// The session is about to end: from now on no server is started.
void OnSessionEnding();

// The session ends after all (true): close down at once, the data file left
// alone. Or the end was cancelled (false): supervision goes on as before.
void OnSessionEnd(bool ending);
