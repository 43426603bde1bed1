// The status dialog's "Restart now" button.
#pragma once

void RestartServerNow();
