/*
 * Implements the helpers the CLI commands share: escaping text for the terminal, a stop flag for
 * Ctrl+C, number parsing, and checked reading and writing of data files, text files and folders.
 * Most helpers call a core function that returns a result object and throw BadInput with the path
 * and that result's detail when it fails, so a command reports every refusal the same way. The
 * stop flag is module state: StopSignals installs OnStopSignal, the handler sets the flag, and
 * transfers poll it through StopFlag(). MadeFolders records only the folders it creates, so its
 * destructor removes those, innermost first, unless keep() has cleared the list.
 */
#include "cli_util.h"

#include "image/data_file.h"
#include "image/hexdump.h"
#include "image/squelch_codes.h"
#include "image/text_lines.h"
#include "link/serial_devices.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace qtx::cli {

namespace {

// Where a path that does not exist yet would be: its folder's real path and
// its name; empty when the folder does not exist either.
std::string PlaceOf(const std::string &path)
{
    // The split gives "x.csv" the folder "." and "/x" the folder "/"; a path ending in '/' has an
    // empty name and so no place.
    const auto slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    char real[PATH_MAX];
    // realpath resolves links and "./" in the folder, so two spellings of one folder give the same
    // place.
    if (name.empty() || !::realpath(folder.c_str(), real))
        return {};
    return std::string(real) + "/" + name;
}

// A regular file of exactly an image's size, as every data file the tool or a
// radio writes is.
bool IsImageSized(const std::string &path)
{
    struct stat info;
    // stat follows links, and the size must equal kImageSize exactly, neither more nor less.
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size == kImageSize;
}

// The content of such a file; empty when it cannot be read, which no
// command's own output is.
std::string ImageSizedText(const std::string &path)
{
    // O_NONBLOCK keeps open from waiting if the path has meanwhile become a pipe.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return {};
    std::string text(kImageSize, '\0');
    ssize_t n;
    do {
        // A single read of at most kImageSize bytes, retried only when a signal interrupts it.
        n = ::read(fd, text.data(), text.size());
    } while (n < 0 && errno == EINTR);
    ::close(fd);
    // A failed read gives the empty text; a short read shrinks the text to what came.
    text.resize(n < 0 ? 0 : std::size_t(n));
    return text;
}

MemoryImage ImageOrBadInput(const std::string &path, DataFileResult<MemoryImage> loaded)
{
    if (!loaded)
        throw BadInput{path + ": " + loaded.detail()};
    return std::move(loaded).value();
}

}  // namespace

namespace {

// The length of the valid UTF-8 sequence at `at` (2..4 bytes) and its code
// point; 0 when the bytes there are no such sequence.
std::size_t Utf8At(const std::string &text, std::size_t at, char32_t &code)
{
    const auto lead = static_cast<unsigned char>(text[at]);
    // 0xC2..0xDF lead two bytes, 0xE0..0xEF three, 0xF0..0xF4 four; 0xC0, 0xC1 and continuation
    // bytes give 0, and 0xF5..0xFF fall into the three-byte case here and are refused on the next
    // line.
    const std::size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    if (length == 0 || lead > 0xF4 || at + length > text.size())
        return 0;
    // The lead keeps 5, 4 or 3 bits by length: C3 A9 gives 0x03, then (0x03 << 6) | 0x29 = 0xE9.
    code = lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[at + k]);
        if ((next & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (next & 0x3F);
    }
    const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    // Refuses overlong forms (E0 80 80 decodes to 0, below 0x800), values beyond 0x10FFFF and
    // UTF-16 surrogates.
    if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

}  // namespace

std::string Shown(const std::string &text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        char escaped[8];
        // C0 controls and DEL become "\x1B" style text, four characters, which fits the 8-byte
        // buffer.
        if (b < 0x20 || b == 0x7F) {
            std::snprintf(escaped, sizeof escaped, "\\x%02X", b);
            out += escaped;
            ++i;
            continue;
        }
        if (b < 0x80) {
            out += text[i++];
            continue;
        }
        char32_t code = 0;
        const std::size_t length = Utf8At(text, i, code);
        // Invalid bytes 0x80..0x9F are C1 controls and are escaped; 0xA0..0xFF are copied
        // unchanged.
        if (length == 0) {
            // A byte that is no UTF-8: a C1 control is escaped, a Latin-1
            // letter of a file name is left to the terminal.
            if (b <= 0x9F) {
                std::snprintf(escaped, sizeof escaped, "\\x%02X", b);
                out += escaped;
            } else {
                out += text[i];
            }
            ++i;
            continue;
        }
        if (code <= 0x9F) {
            std::snprintf(escaped, sizeof escaped, "\\u%04X", unsigned(code));
            out += escaped;
        } else {
            out.append(text, i, length);
        }
        i += length;
    }
    return out;
}

void PrintBadInput(const BadInput &bad)
{
    std::fprintf(stderr, "qtx750-cli: %s\n", Shown(bad.message).c_str());
    // The usage line is printed as it is, without passing through Shown.
    if (!bad.usage.empty())
        std::fprintf(stderr, "%s\n", bad.usage.c_str());
}

namespace {

std::atomic<bool> g_stop{false};
// Only a lock-free atomic may be written from a signal handler.
static_assert(std::atomic<bool>::is_always_lock_free, "the stop flag is set in a signal handler");

extern "C" void OnStopSignal(int signal)
{
    g_stop = true;
    // Restoring the default action lets a second Ctrl+C or SIGTERM end the program at once.
    std::signal(signal, SIG_DFL);
}

}  // namespace

std::atomic<bool> &StopFlag()
{
    return g_stop;
}

StopSignals::StopSignals()
{
    // Cleared so a stop from an earlier transfer does not end the next one.
    g_stop = false;
    std::signal(SIGINT, OnStopSignal);
    std::signal(SIGTERM, OnStopSignal);
}

StopSignals::~StopSignals()
{
    // The default action is restored, not whatever handler was installed before.
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
}

int ParseInteger(const std::string &text, int low, int high, const std::string &what)
{
    // Six digits at most keeps stoi within int and its input digits only, so stoi cannot throw; a
    // sign, a space or "" is refused, while "007" reads as 7.
    const bool digitsOnly = !text.empty() && text.size() <= 6
        && text.find_first_not_of("0123456789") == std::string::npos;
    const int value = digitsOnly ? std::stoi(text) : -1;
    if (!digitsOnly || value < low || value > high)
        throw BadInput{what + " must be a number from " + std::to_string(low) + " to " + std::to_string(high)
                       + ", not '" + text + "'"};
    return value;
}

MemoryImage LoadImage(const std::string &path)
{
    return ImageOrBadInput(path, ReadDataFile(path));
}

DataFileChange BeginChange(const std::string &path)
{
    DataFileResult<DataFileChange> begun = DataFileChange::Begin(path);
    if (!begun)
        throw BadInput{path + ": " + begun.detail()};
    return std::move(begun).value();
}

void CommitChange(const DataFileChange &change, const MemoryImage &image)
{
    if (const DataFileResult<> saved = change.commit(image); !saved)
        throw BadInput{change.path() + ": " + saved.detail()};
}

MemoryImage LoadBytes(const std::string &path)
{
    return ImageOrBadInput(path, ReadDataFileBytes(path));
}

void CheckImageTarget(const std::string &path)
{
    // Looked at as bytes: a name need not be UTF-8.
    struct stat info;
    // The folder is made absolute before the check, so "x.img" in the working folder is checked
    // against that folder.
    if (::stat(AbsoluteFolderOf(path).c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        throw BadInput{"no folder for '" + path + "'"};
    // An existing folder at the path itself is refused before CheckWritable, with a plainer
    // message.
    if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        throw BadInput{"'" + path + "' is a folder"};
    CheckWritable(path, "image");
}

void SaveReceived(const std::string &path, const MemoryImage &image, const std::string &whatCame)
{
    if (const DataFileResult<> saved = WriteDataFile(path, image); !saved)
        throw BadInput{whatCame + " but '" + path + "' cannot be written: " + saved.detail()};
}

std::string DeviceKey(const std::string &port)
{
    // fromStdString reads the port name as UTF-8.
    return DeviceKeyOf(QString::fromStdString(port)).toStdString();
}

BandContext BandOf(const MemoryImage &image)
{
    BandContext band;
    if (!DeriveBandContext(image, band))
        throw BadInput{"the reference divider is 0, the image cannot be used"};
    return band;
}

void SaveImage(const std::string &path, const MemoryImage &image)
{
    if (const DataFileResult<> saved = WriteDataFile(path, image); !saved)
        throw BadInput{path + ": " + saved.detail()};
}

void SaveText(const std::string &path, const std::string &text)
{
    // A folder in the way is said plainly, not as a failed write.
    struct stat info;
    if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        throw BadInput{path + " is a folder"};
    if (const Result<> saved = WriteFileAtomically(path, text.data(), text.size()); !saved)
        throw BadInput{path + ": " + saved.detail()};
}

std::string LoadText(const std::string &path, std::size_t limit, const std::string &what)
{
    struct stat info;
    if (::stat(path.c_str(), &info) != 0)
        throw BadInput{path + ": no such file"};
    if (S_ISDIR(info.st_mode))
        throw BadInput{path + " is a folder"};
    // Looked at before it is opened: a named pipe would keep us waiting for a
    // writer that never comes.
    if (!S_ISREG(info.st_mode))
        throw BadInput{path + " is " + FileKindText(info.st_mode) + ", not a " + what};
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        throw BadInput{path + ": cannot be read: " + std::strerror(errno)};
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            // strerror is taken before close, which may change errno.
            const std::string reason = std::strerror(errno);
            ::close(fd);
            throw BadInput{path + ": cannot be read: " + reason};
        }
        if (n == 0)
            break;
        text.append(buffer, static_cast<std::size_t>(n));
        // A device or a huge file must not keep us reading forever.
        if (text.size() > limit) {
            ::close(fd);
            throw BadInput{path + ": larger than " + std::to_string(limit) + " bytes, not a " + what};
        }
    }
    ::close(fd);
    return text;
}

bool SameFile(const std::string &a, const std::string &b)
{
    struct stat sa;
    struct stat sb;
    // stat follows links, and st_dev with st_ino name the file, so a link and its target count as
    // one.
    const bool aExists = ::stat(a.c_str(), &sa) == 0;
    const bool bExists = ::stat(b.c_str(), &sb) == 0;
    if (aExists && bExists)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    // A file not there yet is the other one when both name the same place.
    if (aExists || bExists)
        return false;
    // When neither exists, an unresolvable folder gives an empty place, which never matches.
    const std::string place = PlaceOf(a);
    return !place.empty() && place == PlaceOf(b);
}

void RefuseWritingOver(const std::string &target, const std::string &what,
                       const std::vector<std::pair<std::string, std::string>> &others)
{
    for (const auto &[role, other] : others) {
        // An empty path stands for a role not given on the command line and is skipped.
        if (!other.empty() && SameFile(target, other))
            throw BadInput{target + " is the " + role + " itself; writing the " + what
                           + " there would destroy it: give the " + what + " a name of its own"};
    }
}

// isOwnOutput sees the file's content as one read gives it, or the empty text when it cannot be
// read.
void RefuseTextOverDataFile(const std::string &target, const std::string &what,
                            const std::function<bool(const std::string &)> &isOwnOutput)
{
    // What a mistyped or swapped name looks like: text about to replace a
    // radio's image. A blank radio's bytes load as no image, yet they are one;
    // an earlier output of the command that happens to be 128 bytes is not.
    if ((IsImageSized(target) || ReadDataFile(target)) && !isOwnOutput(ImageSizedText(target)))
        throw BadInput{target + " is a QTX-750 data file; the " + what
                       + " is not written over it (are the names the right way round?)"};
}

void CheckWritable(const std::string &path, const std::string &what)
{
    // qtx:: picks the core function, not this one of the same name.
    if (const Result<> writable = qtx::CheckWritable(path); !writable)
        throw BadInput{path + ": the " + what + " cannot be written there: " + writable.detail()};
}

MadeFolders::MadeFolders(const std::string &path)
{
    // Each prefix ending at a slash is visited in turn: "out/a/b" gives "out", "out/a", "out/a/b";
    // a leading "/" or a doubled slash gives an empty prefix or one ending in '/', which is
    // skipped.
    std::string sofar;
    std::size_t at = 0;
    while (at <= path.size()) {
        const std::size_t slash = std::min(path.find('/', at), path.size());
        sofar = path.substr(0, slash);
        at = slash + 1;
        if (sofar.empty() || sofar.back() == '/')
            continue;
        struct stat info;
        if (::stat(sofar.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
            continue;
        if (::mkdir(sofar.c_str(), 0777) != 0) {
            const int error = errno;
            // EEXIST with a folder there means it appeared after the stat; anything else in the
            // way is refused.
            if (error == EEXIST && ::stat(sofar.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
                continue;
            throw BadInput{"the folder " + path + " cannot be made"};
        }
        // Only folders this loop made are recorded, so folders that already existed are never
        // removed.
        m_made.push_back(sofar);
    }
}

MadeFolders::~MadeFolders()
{
    // Innermost first, since rmdir removes only empty folders; a folder that has gained files
    // stays.
    for (auto folder = m_made.rbegin(); folder != m_made.rend(); ++folder)
        ::rmdir(folder->c_str());
}

std::string AbsoluteFolderOf(const std::string &path)
{
    const auto slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    // An absolute folder is returned as it is, links not resolved.
    if (folder[0] == '/')
        return folder;
    std::string here(PATH_MAX, '\0');
    // When the working folder cannot be read, the relative folder is returned.
    if (!::getcwd(here.data(), here.size()))
        return folder;
    here.resize(std::strlen(here.c_str()));
    // Run in /a, "b/x.csv" gives "/a/b" and "x.csv" gives "/a"; run in /, "b/x" gives "/b", not
    // "//b".
    return folder == "." ? here : (here == "/" ? "" : here) + "/" + folder;
}

std::optional<SquelchType> SquelchTypeOf(const std::string &text, bool ignoreCase)
{
    // The position in kSquelchTypeTexts is the enum value.
    for (std::size_t i = 0; i < kSquelchTypeTexts.size(); ++i) {
        const std::string entry = kSquelchTypeTexts[i];
        if (ignoreCase ? Lowered(text) == Lowered(entry) : text == entry)
            return static_cast<SquelchType>(i);
    }
    return std::nullopt;
}

bool IsCutDown(const std::string &typed, const std::string &shown)
{
    // Compared as numbers, so "155.2250" against "155.225" is no cut; the 1e-9 margin absorbs
    // double rounding.
    return std::fabs(ReadNumber(typed) - ReadNumber(shown)) > 1e-9;
}

bool IsPlainFrequency(const std::string &text)
{
    // Digits with at most one point and at least one digit: "155.225", ".5" and "155." pass; "",
    // ".", "1.2.3", "-1" and "1e3" do not.
    const auto point = text.find('.');
    return !text.empty() && text.find_first_not_of("0123456789.") == std::string::npos
        && text.find_first_of("0123456789") != std::string::npos
        && (point == std::string::npos || text.find('.', point + 1) == std::string::npos);
}

void PrintDifferences(const MemoryImage &a, const BandContext &bandA, const MemoryImage &b, const BandContext &bandB)
{
    for (const std::string &line : DifferenceLines(a, bandA, b, bandB))
        std::printf("%s\n", line.c_str());
}

}  // namespace qtx::cli
