// What both command-line programs share: reading input, writing output, and
// parsing with one style of errors.
#include "Commands.h"

#include "Text/Text.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <future>
#include <iostream>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace velmora::cli {

namespace {

// "cannot read X: no such file", "...: permission denied", "...: it is a folder".
UsageError cannotRead(const std::string& path, int error)
{
    std::string why;
    switch (error) {
    case ENOENT: why = "no such file"; break;
    case EACCES: why = "permission denied"; break;
    case EISDIR: why = "it is a folder"; break;
    default: why = std::strerror(error); break;
    }
    return UsageError("cannot read " + path + ": " + why);
}

} // namespace

OutputFile::OutputFile(const std::string& path)
    : path_(path)
{
    if (path.empty()) {
        std::fflush(stdout);
        descriptor_ = STDOUT_FILENO;
    } else {
        // A device, a pipe or a link is written where it is: only a regular
        // file (or a new one) is replaced.
        struct stat status {};
        if (lstat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
            descriptor_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
            if (descriptor_ < 0)
                throw UsageError("cannot write " + path + ": " + std::strerror(errno));
        } else {
            temporaryPath_ = path + ".XXXXXX";
            descriptor_ = mkostemp(temporaryPath_.data(), O_CLOEXEC);
            if (descriptor_ < 0)
                throw UsageError("cannot write " + path + ": " + std::strerror(errno));
            // The permissions a newly created file would have had.
            const mode_t mask = umask(0);
            umask(mask);
            fchmod(descriptor_, 0666 & ~mask);
        }
    }
    try {
        writer_.emplace(descriptor_);
    } catch (...) {
        if (descriptor_ != STDOUT_FILENO)
            ::close(descriptor_);
        if (!temporaryPath_.empty())
            std::remove(temporaryPath_.c_str());
        throw;
    }
}

OutputFile::~OutputFile()
{
    writer_.reset();
    if (descriptor_ >= 0 && descriptor_ != STDOUT_FILENO) {
        ::close(descriptor_);
        if (!temporaryPath_.empty())
            std::remove(temporaryPath_.c_str());
    }
}

void OutputFile::failed(int error)
{
    const std::string name = path_.empty() ? std::string("standard output") : path_;
    throw UsageError("cannot write " + name + (error != 0 ? std::string(": ") + std::strerror(error) : std::string()));
}

void OutputFile::write(std::string_view text)
{
    if (!writer_->write(text))
        failed(writer_->error());
}

std::filesystem::path OutputFile::scratchFolder() const
{
    if (!temporaryPath_.empty()) {
        const std::filesystem::path folder = std::filesystem::path(temporaryPath_).parent_path();
        return folder.empty() ? std::filesystem::path(".") : folder;
    }
    std::error_code error;
    return std::filesystem::temp_directory_path(error);
}

void OutputFile::commit()
{
    if (!writer_->finish())
        failed(writer_->error());
    writer_.reset();
    if (descriptor_ == STDOUT_FILENO) {
        descriptor_ = -1;
        return;
    }
    const int descriptor = std::exchange(descriptor_, -1);
    if (::close(descriptor) != 0) {
        const int error = errno;
        if (!temporaryPath_.empty())
            std::remove(temporaryPath_.c_str());
        failed(error);
    }
    if (temporaryPath_.empty())
        return;
    // Renamed over the old file in one step: readers see the old file or the
    // new one, and a rename that fails leaves the old one in place. (Renaming
    // over a file makes ext4 write the new one out at once, about 1 ms a
    // mebibyte; unlinking first was quicker but lost the old file when the
    // rename failed.)
    if (std::rename(temporaryPath_.c_str(), path_.c_str()) != 0) {
        const int error = errno;
        std::remove(temporaryPath_.c_str());
        failed(error);
    }
}

std::string readInput(const std::string& path)
{
    FILE* file = path == "-" ? stdin : std::fopen(path.c_str(), "rb");
    if (!file)
        throw cannotRead(path, errno);
    std::string bytes;
    // A file is read in one piece into a buffer of its size; a pipe grows it.
    struct stat status {};
    if (fstat(fileno(file), &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0)
        bytes.reserve(static_cast<std::size_t>(status.st_size) + 1);
    char buffer[1 << 16];
    std::size_t count;
    errno = 0;
    while (true) {
        if (bytes.capacity() - bytes.size() >= sizeof buffer) {
            // Straight into the string's spare room: no second copy.
            const std::size_t start = bytes.size();
            bytes.resize(bytes.capacity());
            count = std::fread(bytes.data() + start, 1, bytes.size() - start, file);
            bytes.resize(start + count);
        } else {
            count = std::fread(buffer, 1, sizeof buffer, file);
            bytes.append(buffer, count);
        }
        if (count == 0)
            break;
    }
    const int error = std::ferror(file) ? errno : 0;
    if (file != stdin)
        std::fclose(file);
    if (error != 0)
        throw cannotRead(path, error);
    if (!text::isValidUtf8(bytes))
        return text::sanitizeUtf8(bytes);
    return bytes;
}

namespace {

// The first pass over a mapped list touches each of its pages, at a cost per
// page that outweighs the check itself: a long list is checked in two
// halves at once, cut at a line break (never inside a character).
bool isValidUtf8Text(std::string_view text)
{
    constexpr std::size_t kHalvesFrom = 1 << 20;
    const std::size_t cut = text.size() < kHalvesFrom ? std::string_view::npos : text.find('\n', text.size() / 2);
    if (cut == std::string_view::npos)
        return text::isValidUtf8(text);
    std::future<bool> second;
    try {
        second = std::async(std::launch::async, [&] { return text::isValidUtf8(text.substr(cut)); });
    } catch (const std::system_error&) {
        return text::isValidUtf8(text); // no thread to be had
    }
    const bool first = text::isValidUtf8(text.substr(0, cut));
    return second.get() && first;
}

} // namespace

InputText::InputText(const std::string& path)
{
    if (path != "-") {
        const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (descriptor < 0)
            throw cannotRead(path, errno);
        struct stat status {};
        if (fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
            // Populated at once: one call instead of a fault per page.
            void* mapping = mmap(nullptr, static_cast<std::size_t>(status.st_size), PROT_READ, MAP_PRIVATE | MAP_POPULATE, descriptor, 0);
            ::close(descriptor);
            if (mapping != MAP_FAILED) {
                mapping_ = mapping;
                mappingSize_ = static_cast<std::size_t>(status.st_size);
                text_ = std::string_view(static_cast<const char*>(mapping), mappingSize_);
                if (!isValidUtf8Text(text_)) {
                    owned_ = text::sanitizeUtf8(text_);
                    text_ = owned_;
                }
                return;
            }
        } else {
            ::close(descriptor);
        }
    }
    // Standard input, pipes, empty and special files.
    owned_ = readInput(path);
    text_ = owned_;
}

void InputText::release() const
{
    if (mapping_)
        madvise(mapping_, mappingSize_, MADV_DONTNEED);
}

InputText::~InputText()
{
    if (mapping_)
        munmap(mapping_, mappingSize_);
}

void writeOutput(const std::string& path, std::string_view text, std::string_view ending)
{
    OutputFile file(path);
    file.write(text);
    file.write(ending);
    file.commit();
}

// CLI11 reports a mistyped command only as a missing one: this names it.
// Walks the command words of `argv` down the tree of subcommands; the first
// word that is no command where one is required is the unknown one.
std::optional<std::string> unknownCommand(CLI::App& app, int argc, char** argv)
{
    CLI::App* current = &app;
    std::string prefix;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word.starts_with('-'))
            return std::nullopt;
        const std::vector<CLI::App*> commands = current->get_subcommands([](CLI::App*) { return true; });
        if (commands.empty())
            return std::nullopt;
        CLI::App* next = nullptr;
        std::string names;
        for (CLI::App* command : commands) {
            if (command->check_name(word))
                next = command;
            names.append(names.empty() ? "" : " or ").append(command->get_name());
        }
        if (!next)
            return "unknown " + prefix + "command \"" + word + "\" (expected " + names + ")";
        prefix += next->get_name() + " ";
        current = next;
    }
    return std::nullopt;
}

const char* appCommandDescription(std::string_view name)
{
    for (const AppCommand& command : appCommands) {
        if (name == command.name)
            return command.description;
    }
    return "";
}

int parseAndRun(CLI::App& app, int argc, char** argv, const std::function<int()>& run)
{
    if (auto unknown = unknownCommand(app, argc, argv)) {
        std::cerr << "velmora: " << *unknown << '\n';
        return 2;
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::string message = e.what();
        std::replace(message.begin(), message.end(), '\n', ' ');
        std::cerr << "velmora: " << message << '\n';
        return 2;
    }
    try {
        int status = run();
        return status >= 0 ? status : 2;
    } catch (const UsageError& e) {
        std::cerr << "velmora: " << e.what() << '\n';
        return 2;
    } catch (const std::exception& e) {
        // What the converter cannot recover from while it writes (its spill
        // file cannot be read back, an entry of 4 GiB): the command failed,
        // with the reason, as for a file that cannot be written.
        std::cerr << "velmora: " << e.what() << '\n';
        return 2;
    }
}

} // namespace velmora::cli
