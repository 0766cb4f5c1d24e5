#include "platform/core/FileUpdate.h"

#include "platform/core/Assert.h"
#include "platform/core/RedoRecord.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <cerrno>
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {
const char* const notRegularFile = "通常のファイルではありません";

// How long a write waits for other writers and for an editor's save before it gives up.
constexpr gint64 patience = 2 * G_USEC_PER_SEC;
// A write inside one such block lands whole: a kill never splits a page, and a disk writes a sector whole.
constexpr std::size_t wholeBlock = 512;
// A temporary file older than this is left over: no write takes that long.
constexpr gint64 leftoverAge = 60 * G_USEC_PER_SEC;
// Names only this program makes, so that no file of the user's is ever taken for one.
const std::string temporaryMark = ".wltmp-";
const std::string redoMark = ".wlredo";

std::string causeOf(int error)
{
    switch (error) {
    case EACCES:
    case EPERM:
        return "許可がありません";
    case ENOSPC:
    case EDQUOT:
        return "ディスクがいっぱいです";
    case EROFS:
        return "読み取り専用のファイルシステムにあります";
    case EFBIG:
        return "ファイルが大きすぎます";
    case ENOENT:
    case ENOTDIR:
        return "フォルダーがありません";
    case ELOOP:
        return "シンボリックリンクをたどれません";
    case EIO:
        return "ディスクの読み書きに失敗しました";
    case EBUSY:
        return "ほかのプログラムが書き込み続けています";
    default:
        return g_strerror(error);
    }
}

[[noreturn]] void fail(int error) { throw FileAccessError(causeOf(error)); }

class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    void reset(int fd = -1)
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }
    int release()
    {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    // Closes now and tells whether the close reported every write as done.
    bool close() { return ::close(release()) == 0; }

private:
    int fd_;
};

// 0, or the errno of the failed read.
int readAll(int fd, std::string& content)
{
    content.clear();
    char buffer[65536];
    for (off_t offset = 0;;) {
        const ssize_t got = ::pread(fd, buffer, sizeof buffer, offset);
        if (got == 0)
            return 0;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        content.append(buffer, static_cast<std::size_t>(got));
        offset += got;
    }
}

bool writeAllAt(int fd, const char* data, std::size_t size, off_t offset)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t wrote = ::pwrite(fd, data + done, size - done, offset + static_cast<off_t>(done));
        if (wrote < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

void lock(int fd, int operation)
{
    while (::flock(fd, operation) != 0) {
        if (errno != EINTR)
            fail(errno);
    }
}

std::string directoryOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string baseNameOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Makes a change of the folder's entries durable; a folder that cannot be opened is left to the system.
void syncFolder(const std::string& folder)
{
    const Descriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd)
        static_cast<void>(::fsync(fd.get()));
}

// The file a write must change: a symbolic link is followed to its target, so the link itself stays. A chain and a
// dangling link are followed by hand, since the target may not exist yet (realpath would refuse it).
std::string resolveLinks(const std::string& path)
{
    std::string target = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info {};
        if (::lstat(target.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return target;
        std::vector<char> buffer(PATH_MAX + 1);
        const ssize_t length = ::readlink(target.c_str(), buffer.data(), buffer.size() - 1);
        if (length <= 0)
            fail(length < 0 ? errno : ENOENT);
        const std::string link(buffer.data(), static_cast<std::size_t>(length));
        target = link.front() == '/' ? link : directoryOf(target) + "/" + link;
    }
    fail(ELOOP);
}

// The same file with the same content as when it was looked at: an editor's save changes its size or modification
// time, or its inode.
bool sameContent(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size
        && a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// The same and unchanged in every way, its change time too (a rename changes that).
bool sameState(const struct stat& a, const struct stat& b)
{
    return sameContent(a, b) && a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

class Deadline {
public:
    Deadline() : end_(g_get_monotonic_time() + patience) {}
    bool passed() const { return g_get_monotonic_time() >= end_; }

private:
    gint64 end_;
};

// --- Records of writes in place -------------------------------------------------------------------------------

// Read at each use rather than through GLib's cached value: a process may change its environment.
std::string stateFolder()
{
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state && state[0] == '/')
        return std::string(state) + "/wordlark";
    const char* home = std::getenv("HOME");
    return std::string(home && home[0] == '/' ? home : g_get_home_dir()) + "/.local/state/wordlark";
}

// Beside the file when its folder may be written, else in the user's state folder under the file's identity.
std::string recordBeside(const std::string& target) { return directoryOf(target) + "/." + baseNameOf(target) + redoMark; }

std::string recordInStateFolder(const struct stat& file)
{
    return stateFolder() + "/redo-" + std::to_string(static_cast<std::uint64_t>(file.st_dev)) + "-"
        + std::to_string(static_cast<std::uint64_t>(file.st_ino));
}

bool anyRecord(const std::string& target, const struct stat& file)
{
    return ::access(recordBeside(target).c_str(), F_OK) == 0 || ::access(recordInStateFolder(file).c_str(), F_OK) == 0;
}

// 0, ENOENT, or another errno; a FIFO or a device is never opened for long, never read.
int readRegular(const std::string& path, std::string& bytes, struct stat* info = nullptr)
{
    const Descriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW));
    if (!fd)
        return errno;
    struct stat own {};
    struct stat& stat = info ? *info : own;
    if (::fstat(fd.get(), &stat) != 0)
        return errno;
    if (!S_ISREG(stat.st_mode))
        return EINVAL;
    return readAll(fd.get(), bytes);
}

bool applyRecord(const std::string& target, const struct stat& file, const RedoRecord& record)
{
    const Descriptor fd(::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat opened {};
    return fd && ::fstat(fd.get(), &opened) == 0 && opened.st_dev == file.st_dev && opened.st_ino == file.st_ino
        && writeAllAt(fd.get(), record.newTail.data(), record.newTail.size(), static_cast<off_t>(record.offset))
        && ::ftruncate(fd.get(), static_cast<off_t>(record.newSize())) == 0 && ::fsync(fd.get()) == 0;
}

void removeRecord(const std::string& place)
{
    if (::unlink(place.c_str()) == 0)
        syncFolder(directoryOf(place)); // a record that came back after a power loss would undo a later write
}

// Under the file's exclusive lock: finishes the write in place that a record tells of, or drops a record that does
// not fit the file. bytes: the file's content, afterwards as the finished write leaves it (where the file cannot be
// written, as it would leave it; the record then stays for one who can).
void settlePendingWrite(const std::string& target, const struct stat& file, std::string& bytes)
{
    for (const std::string& place : {recordBeside(target), recordInStateFolder(file)}) {
        std::string recordBytes;
        if (readRegular(place, recordBytes) != 0)
            continue;
        const std::optional<RedoRecord> record = RedoRecord::decode(recordBytes);
        if (record && record->fits(file, bytes)) {
            const bool applied = applyRecord(target, file, *record);
            bytes = record->applied(bytes);
            if (!applied)
                continue;
        }
        removeRecord(place);
    }
}

// Writes the record where a later reader finds it, and has it on disk; gives its place. Throws when there is none.
std::string writeRecord(const std::string& target, const struct stat& file, const RedoRecord& record)
{
    const std::string content = record.encode();
    std::vector<std::string> places;
    if (::faccessat(AT_FDCWD, directoryOf(target).c_str(), W_OK, AT_EACCESS) == 0)
        places.push_back(recordBeside(target));
    places.push_back(recordInStateFolder(file));
    int error = 0;
    for (const std::string& place : places) {
        if (place != recordBeside(target))
            static_cast<void>(g_mkdir_with_parents(directoryOf(place).c_str(), 0700));
        Descriptor fd(::open(place.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!fd) {
            error = errno;
            continue;
        }
        if (writeAllAt(fd.get(), content.data(), content.size(), 0) && ::fsync(fd.get()) == 0 && fd.close()) {
            syncFolder(directoryOf(place));
            return place;
        }
        error = errno;
        static_cast<void>(::unlink(place.c_str()));
        break; // the folder took the record's name, so the disk is what refused it
    }
    fail(error);
}

// --- Writers taking turns ---------------------------------------------------------------------------------------

// Holds an advisory lock on the folder of the settings file, so that writers that replace the file take turns: the
// file itself is no stable thing to lock while a replacement gives it a new inode.
class FolderLock {
public:
    explicit FolderLock(const std::string& folder) : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        if (!fd_) {
            error_ = errno;
            return;
        }
        while (::flock(fd_.get(), LOCK_EX) != 0) {
            if (errno != EINTR) {
                error_ = errno;
                fd_.reset();
                return;
            }
        }
    }

    bool held() const { return static_cast<bool>(fd_); }
    int error() const { return error_; }
    int fd() const { return fd_.get(); }

private:
    Descriptor fd_;
    int error_ = 0;
};

// Opens the existing file and locks it against writers that change it in place. Once locked, it must still be the
// file that the path names: a writer before us may have replaced it, and then we try again, for a while rather than
// a number of times, since a busy writer may replace it many times. False when there is no such file.
bool openLocked(const std::string& target, Descriptor& fd, struct stat& info, const Deadline& deadline)
{
    for (;;) {
        // Non-blocking, so that a FIFO by that name cannot hang the write; it is refused below anyway.
        fd.reset(::open(target.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        if (!fd) {
            if (errno == ENOENT)
                return false;
            fail(errno);
        }
        if (::fstat(fd.get(), &info) != 0)
            fail(errno);
        if (!S_ISREG(info.st_mode))
            throw FileAccessError(notRegularFile);
        lock(fd.get(), LOCK_EX);
        struct stat named {};
        if (::stat(target.c_str(), &named) == 0 && named.st_dev == info.st_dev && named.st_ino == info.st_ino) {
            if (::fstat(fd.get(), &info) != 0)
                fail(errno);
            return true;
        }
        if (deadline.passed())
            fail(EBUSY);
    }
}

// Under the folder lock no write of ours is under way, so a temporary file of this file that is older than any write
// is left over from one that was killed. Nothing else is touched: the user's own files may look alike.
void removeLeftovers(const std::string& folder, const std::string& base)
{
    GDir* dir = g_dir_open(folder.c_str(), 0, nullptr);
    if (!dir)
        return;
    const std::string prefix = "." + base + temporaryMark;
    const gint64 now = g_get_real_time();
    while (const char* name = g_dir_read_name(dir)) {
        const std::string_view entry(name);
        if (entry.size() != prefix.size() + 6 || entry.compare(0, prefix.size(), prefix) != 0)
            continue;
        const std::string path = folder + "/" + name;
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
            continue;
        const gint64 modified = gint64(info.st_mtim.tv_sec) * G_USEC_PER_SEC + info.st_mtim.tv_nsec / 1000;
        if (now - modified > leftoverAge)
            static_cast<void>(::unlink(path.c_str()));
    }
    g_dir_close(dir);
}

// --- Replacing the file -----------------------------------------------------------------------------------------

// The names of a file's extended attributes; false when they cannot be listed.
bool attributeNames(int fd, std::vector<std::string>& names)
{
    names.clear();
    for (;;) {
        const ssize_t size = ::flistxattr(fd, nullptr, 0);
        if (size < 0)
            return errno == ENOTSUP;
        std::vector<char> list(static_cast<std::size_t>(size));
        const ssize_t got = ::flistxattr(fd, list.data(), list.size());
        if (got < 0 && errno == ERANGE)
            continue; // an attribute was added meanwhile
        if (got < 0)
            return false;
        for (ssize_t at = 0; at < got; at += static_cast<ssize_t>(std::strlen(list.data() + at)) + 1)
            names.emplace_back(list.data() + at);
        return true;
    }
}

// Gives the replacement the file's mode, every extended attribute (its access list among them) and nothing more,
// such as an access list inherited from the folder. 0, or the errno that stops it: then the file is written in place.
int carryAttributes(int from, int to, mode_t mode)
{
    std::vector<std::string> theirs;
    std::vector<std::string> ours;
    if (!attributeNames(from, theirs) || !attributeNames(to, ours))
        return errno;
    for (const std::string& name : ours) {
        if (std::find(theirs.begin(), theirs.end(), name) == theirs.end() && ::fremovexattr(to, name.c_str()) != 0)
            return errno;
    }
    // The mode before the access list: the list sets the group bits from its mask, as the file has them.
    if (::fchmod(to, mode & 07777) != 0)
        return errno;
    for (const std::string& name : theirs) {
        std::vector<char> value;
        ssize_t size;
        while ((size = ::fgetxattr(from, name.c_str(), nullptr, 0)) >= 0) {
            value.resize(static_cast<std::size_t>(size));
            size = ::fgetxattr(from, name.c_str(), value.data(), value.size());
            if (size >= 0 || errno != ERANGE)
                break;
        }
        if (size < 0 || ::fsetxattr(to, name.c_str(), value.data(), static_cast<std::size_t>(size), 0) != 0)
            return errno;
    }
    return 0;
}

// Removes the temporary file unless it has become the file.
class TemporaryFile {
public:
    TemporaryFile() = default;
    ~TemporaryFile()
    {
        if (!path_.empty())
            static_cast<void>(::unlink(path_.c_str()));
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    // 0 or the errno of the failure.
    int create(const std::string& target, Descriptor& fd)
    {
        std::string path = directoryOf(target) + "/." + baseNameOf(target) + temporaryMark + "XXXXXX";
        fd.reset(g_mkstemp_full(path.data(), O_RDWR | O_CLOEXEC, 0666));
        if (!fd)
            return errno;
        path_ = path;
        return 0;
    }
    const std::string& path() const { return path_; }
    void madeTheFile() { path_.clear(); }

private:
    std::string path_;
};

enum class Outcome { Done, StartOver, InPlace };

struct Attempt {
    Outcome outcome;
    int error = 0; // why a replacement is not possible here
};

bool writeAndSync(int fd, const std::string& content)
{
    return writeAllAt(fd, content.data(), content.size(), 0) && ::fsync(fd) == 0;
}

// Writes the content to a temporary file and renames it over the target, so the file is old or new whenever the
// program dies. The replacement is locked before it takes the name and stays locked in successor until the caller
// is done, so that a writer waiting on the old file is next in line for the new one.
Attempt replace(const std::string& target, const std::string& content, const struct stat& existing, int existingFd,
    int folderFd, Descriptor& successor)
{
    TemporaryFile temporary;
    Descriptor fd;
    if (const int error = temporary.create(target, fd))
        return {Outcome::InPlace, error};
    // Owner first: a change of owner may clear mode bits that are set again after it.
    if ((existing.st_uid != ::geteuid() || existing.st_gid != ::getegid())
        && ::fchown(fd.get(), existing.st_uid, existing.st_gid) != 0)
        return {Outcome::InPlace, errno};
    if (const int error = carryAttributes(existingFd, fd.get(), existing.st_mode))
        return {Outcome::InPlace, error};
    struct stat made {};
    if (::fstat(fd.get(), &made) != 0 || made.st_mode != existing.st_mode || made.st_uid != existing.st_uid
        || made.st_gid != existing.st_gid)
        return {Outcome::InPlace, EPERM}; // the file's access would change
    if (!writeAndSync(fd.get(), content))
        fail(errno);
    lock(fd.get(), LOCK_EX);
    // An editor that saved meanwhile, in place or by a new file, keeps its text: the change starts over from it.
    struct stat now {};
    if (::stat(target.c_str(), &now) != 0 || !sameState(now, existing))
        return {Outcome::StartOver};
    // Exchanged rather than renamed over, so that what was replaced is known for sure: a save that came in after the
    // look above is put back. It is looked at once the exchange is on disk, by when an editor that was opening the
    // old file as we exchanged it has emptied it. The temporary name then names the old file, which goes with it.
    if (::renameat2(AT_FDCWD, temporary.path().c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) {
        static_cast<void>(::fsync(folderFd));
        struct stat replaced {};
        struct stat ours {};
        if (::lstat(temporary.path().c_str(), &replaced) != 0 || !sameContent(replaced, existing)) {
            if (::fstat(fd.get(), &ours) == 0 && ::stat(target.c_str(), &now) == 0 && now.st_ino == ours.st_ino
                && now.st_dev == ours.st_dev)
                static_cast<void>(
                    ::renameat2(AT_FDCWD, temporary.path().c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE));
            return {Outcome::StartOver};
        }
    } else if (errno == ENOENT) { // gone since the look above: an editor that saves by a new file is about to make it
        return {Outcome::StartOver};
    } else if (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP) { // a file system without exchanges
        if (::rename(temporary.path().c_str(), target.c_str()) != 0)
            fail(errno);
        temporary.madeTheFile();
        static_cast<void>(::fsync(folderFd)); // makes the rename itself durable
    } else {
        fail(errno);
    }
    successor.reset(fd.release());
    return {Outcome::Done};
}

// A new file appears whole, and never over one that appeared meanwhile (an editor's save).
Attempt create(const std::string& target, const std::string& content, int folderFd)
{
    TemporaryFile temporary;
    Descriptor fd;
    if (const int error = temporary.create(target, fd))
        fail(error);
    if (!writeAndSync(fd.get(), content) || !fd.close())
        fail(errno);
    if (::renameat2(AT_FDCWD, temporary.path().c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
        temporary.madeTheFile();
    } else if (errno == EEXIST) {
        return {Outcome::StartOver};
    } else if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
        fail(errno);
    } else if (::link(temporary.path().c_str(), target.c_str()) != 0) { // a file system without the flag
        if (errno == EEXIST)
            return {Outcome::StartOver};
        if (::rename(temporary.path().c_str(), target.c_str()) != 0) // nor hard links
            fail(errno);
        temporary.madeTheFile();
    }
    static_cast<void>(::fsync(folderFd));
    return {Outcome::Done};
}

// --- Writing in place -------------------------------------------------------------------------------------------

// The change as it may be written over the old bytes without moving the rest: padded to fill its room, or of the
// same length as what it replaces. Gives the bytes from change.offset on.
std::optional<std::string> sameLength(const IniEdit& change)
{
    if (!change.filler.empty() && change.room >= change.inserted.size()
        && (change.room - change.inserted.size()) % change.filler.size() == 0) {
        std::string padded = change.inserted;
        while (padded.size() < change.room)
            padded += change.filler;
        return padded;
    }
    if (change.inserted.size() == change.removed)
        return change.inserted;
    return std::nullopt;
}

// Changes the file itself: it keeps its inode, its links, owner, group and attributes. A change that fits in the old
// bytes of one block is written there alone; any other is written after a record of it, so that a kill or a power
// loss part-way leaves what the next read or write finishes.
Outcome writeInPlace(const std::string& target, const struct stat& info, const std::string& before,
    const std::string& after, const IniEdit& change)
{
    const Descriptor fd(::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd && errno == ENOENT)
        return Outcome::StartOver; // see replace()
    if (!fd)
        fail(errno);
    struct stat opened {};
    struct stat named {};
    if (::fstat(fd.get(), &opened) != 0)
        fail(errno);
    // An editor that saved since the file was read, in place or by a new file: the change starts over from its text.
    if (!sameState(opened, info) || ::stat(target.c_str(), &named) != 0 || !sameState(named, info))
        return Outcome::StartOver;

    const std::optional<std::string> fitted = sameLength(change);
    if (fitted && !fitted->empty() && change.offset / wholeBlock == (change.offset + fitted->size() - 1) / wholeBlock) {
        const off_t at = static_cast<off_t>(change.offset);
        if (writeAllAt(fd.get(), fitted->data(), fitted->size(), at) && ::fsync(fd.get()) == 0)
            return Outcome::Done;
        const int error = errno;
        static_cast<void>(writeAllAt(fd.get(), before.data() + change.offset, fitted->size(), at));
        static_cast<void>(::fsync(fd.get()));
        fail(error);
    }

    const std::size_t from = change.offset;
    const std::string place = writeRecord(target, info, RedoRecord::of(info, before, after, from));
    // Looked at again after the record took its time, so that an editor's save just now is not cut or overwritten.
    if (::fstat(fd.get(), &opened) != 0 || !sameState(opened, info)) {
        removeRecord(place);
        return Outcome::StartOver;
    }
    // The blocks reserved first, so that a full disk refuses the write before anything is written.
    if (after.size() > before.size()
        && ::fallocate(fd.get(), FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(after.size())) != 0
        && errno != EOPNOTSUPP && errno != ENOSYS) {
        const int error = errno;
        removeRecord(place);
        fail(error);
    }
    // A longer file is not truncated: the write has made its length, and an editor may have written past it.
    if (writeAllAt(fd.get(), after.data() + from, after.size() - from, static_cast<off_t>(from))
        && (after.size() >= before.size() || ::ftruncate(fd.get(), static_cast<off_t>(after.size())) == 0)
        && ::fsync(fd.get()) == 0) {
        removeRecord(place);
        return Outcome::Done;
    }
    const int error = errno;
    // The old bytes back, as far as the disk lets us: they fitted before. Where it does not, the record stays and
    // the next read or write finishes the change.
    if (writeAllAt(fd.get(), before.data() + from, before.size() - from, static_cast<off_t>(from))
        && ::ftruncate(fd.get(), static_cast<off_t>(before.size())) == 0 && ::fsync(fd.get()) == 0)
        removeRecord(place);
    fail(error);
}

} // namespace

FileReadResult readRegularFile(const std::string& path, std::string& bytes, std::string& cause)
{
    // Non-blocking, so that a FIFO by that name cannot hang the start; it is refused below anyway.
    const Descriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd) {
        if (errno == ENOENT)
            return FileReadResult::Missing;
        cause = causeOf(errno);
        return FileReadResult::Failed;
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) {
        cause = causeOf(errno);
        return FileReadResult::Failed;
    }
    if (!S_ISREG(info.st_mode)) {
        cause = notRegularFile;
        return FileReadResult::Failed;
    }
    // A shared lock, so that a write in place is not read half done; a write cut short is finished first.
    std::string target = path;
    try {
        target = resolveLinks(path);
        lock(fd.get(), LOCK_SH);
        // Only the file that the path still names: a record beside it may be a live writer's of its successor.
        const auto stillNamed = [&] {
            struct stat named {};
            return ::stat(target.c_str(), &named) == 0 && named.st_dev == info.st_dev && named.st_ino == info.st_ino;
        };
        if (anyRecord(target, info) && stillNamed()) {
            lock(fd.get(), LOCK_EX);
            if (::fstat(fd.get(), &info) != 0)
                fail(errno);
            if (const int error = readAll(fd.get(), bytes))
                fail(error);
            if (stillNamed())
                settlePendingWrite(target, info, bytes);
            return FileReadResult::Read;
        }
    } catch (const FileAccessError&) {
        // A lock the file system does not offer: read it as it is.
    }
    if (const int error = readAll(fd.get(), bytes)) {
        cause = causeOf(error);
        return FileReadResult::Failed;
    }
    return FileReadResult::Read;
}

void updateFile(const std::string& path, const std::function<IniEdit(const std::string& bytes)>& edit)
{
    const std::string target = resolveLinks(path);
    const FolderLock folderLock(directoryOf(target));
    const int cannotReplace = folderLock.held() ? 0 : folderLock.error();
    if (folderLock.held())
        removeLeftovers(directoryOf(target), baseNameOf(target));
    const Deadline deadline;
    bool seen = false;
    // Declared before the file, so that it is unlocked after it: see replace().
    Descriptor successor;
    for (;;) {
        Descriptor file;
        struct stat info {};
        const bool exists = openLocked(target, file, info, deadline);
        if (!exists && seen && !deadline.passed()) {
            // Gone since it was read: an editor that saves by a new file is about to create it.
            g_usleep(2000);
            continue;
        }
        seen = seen || exists;
        std::string before;
        if (exists) {
            if (const int error = readAll(file.get(), before))
                fail(error);
            if (anyRecord(target, info)) {
                settlePendingWrite(target, info, before);
                if (::fstat(file.get(), &info) != 0)
                    fail(errno);
            }
            // A rename over a file that we may not write would defeat its protection.
            if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
                if (errno == ENOENT && !deadline.passed())
                    continue; // gone meanwhile: see above
                fail(errno);
            }
        }
        const IniEdit change = edit(before);
        WL_ASSERT(change.offset <= before.size() && change.removed <= before.size() - change.offset
            && (change.room == 0 || (change.room >= change.removed && change.room <= before.size() - change.offset)));
        std::string after = before;
        after.replace(change.offset, change.removed, change.inserted);
        if (after == before && exists)
            return;

        Outcome outcome = Outcome::InPlace;
        if (!exists) {
            if (cannotReplace)
                fail(cannotReplace);
            outcome = create(target, after, folderLock.fd()).outcome;
        } else if (!before.empty() && !cannotReplace && info.st_nlink == 1) {
            // An empty file is written in place: it has nothing to keep, and an editor that has just emptied it to
            // save its text then writes into the file that stays.
            outcome = replace(target, after, info, file.get(), folderLock.fd(), successor).outcome;
        }
        if (outcome == Outcome::InPlace)
            outcome = writeInPlace(target, info, before, after, change);
        if (outcome == Outcome::Done)
            return;
        if (deadline.passed())
            fail(EBUSY);
        g_usleep(1000); // the editor is still saving
    }
}
