#pragma once
// Reading and changing a small file that must never be left half-written: the settings file.
#include "platform/core/IniText.h"

#include <functional>
#include <stdexcept>
#include <string>

// A read or change that could not be made; what() gives the cause in plain Japanese.
class FileAccessError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class FileReadResult { Read, Missing, Failed };

// The whole file, when it is a regular file; anything else (a FIFO, a device, a folder) is never read, and never
// waited for. A write in place that was cut short is finished first (see updateFile). On Failed, cause says why.
FileReadResult readRegularFile(const std::string& path, std::string& bytes, std::string& cause);

// Applies the change that edit makes of the file's bytes ("" when it does not exist) and has it on disk on return.
// A symbolic link stays and its target changes. Writers of one file take turns, and none loses another's change.
// Where it is safe the file is replaced at once (a temporary file renamed over it, with the file's owner, mode and
// extended attributes); where a replacement would split hard links, lose the owner or an attribute, or is not
// possible in the folder, and when the file is empty, it is written in place: a change that fits in the old bytes of
// one block there alone, any other after a record of it that the next read or write finishes from. So a kill or a
// power loss leaves the old file or the new one. An editor's save that comes between the read and the write is
// kept: the change starts over from the editor's text (edit is then called again).
// Throws FileAccessError, with the file as it was, when the change cannot be made; edit may throw it too.
void updateFile(const std::string& path, const std::function<IniEdit(const std::string& bytes)>& edit);
