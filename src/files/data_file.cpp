// The data file's portable decisions: what an open's failure says, and when reads count.
#include "files/data_file.h"

DataFileState DataFileStateAfterOpenError(uint32_t error) {
    if (error == kErrorFileNotFound || error == kErrorPathNotFound) return DataFileState::Missing;
    return DataFileState::Busy;
}

bool ReadsCount(DataFileState before, DataFileState after) {
    return before == after && before != DataFileState::Busy;
}
