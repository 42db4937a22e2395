#include "commandline.h"

#include <cctype>

namespace platform::detail {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool isSeparator(char c)
{
    return c == '\\' || c == '/';
}

std::string withDefaultExtension(std::string name)
{
    std::size_t lastSeparator = name.find_last_of("\\/");
    std::size_t start = lastSeparator == std::string::npos ? 0 : lastSeparator + 1;
    if (name.find('.', start) == std::string::npos)
        name += ".exe";
    return name;
}

// c:\windows\explorer.exe in any case, with either separator, repeated or not.
bool isFileManager(const std::string& program)
{
    std::string folded;
    for (char c : program) {
        char f = isSeparator(c) ? '\\' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (f == '\\' && !folded.empty() && folded.back() == '\\')
            continue;
        folded += f;
    }
    return folded == "c:\\windows\\explorer.exe";
}

// The folder of an explorer command line: its arguments are lists of
// switches ("/n", "/e", "/select") and one folder, separated by commas.
std::string fileManagerFolder(const std::vector<std::string>& arguments)
{
    for (const std::string& argument : arguments) {
        std::size_t start = 0;
        while (start <= argument.size()) {
            std::size_t comma = argument.find(',', start);
            std::string piece = argument.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
            if (!piece.empty() && piece.front() != '/')
                return piece;
            if (comma == std::string::npos)
                break;
            start = comma + 1;
        }
    }
    return {};
}

struct Candidate {
    std::string name;
    std::string_view rest;
};

std::vector<Candidate> candidates(std::string_view line)
{
    std::size_t i = 0;
    while (i < line.size() && isBlank(line[i]))
        ++i;
    line.remove_prefix(i);
    if (line.empty())
        return {};

    if (line.front() == '"') {
        std::size_t close = line.find('"', 1);
        if (close == std::string_view::npos)
            return {{std::string(line.substr(1)), {}}};
        return {{std::string(line.substr(1, close - 1)), line.substr(close + 1)}};
    }

    std::vector<Candidate> found;
    for (std::size_t end = 0; end <= line.size(); ++end) {
        if (end == line.size() || (isBlank(line[end]) && end > 0 && !isBlank(line[end - 1])))
            found.push_back({std::string(line.substr(0, end)), line.substr(end)});
    }
    return found;
}

}  // namespace

std::vector<std::string> splitArguments(std::string_view text)
{
    std::vector<std::string> arguments;
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (true) {
        while (i < n && isBlank(text[i]))
            ++i;
        if (i == n)
            break;
        std::string argument;
        bool quoted = false;
        while (i < n && (quoted || !isBlank(text[i]))) {
            char c = text[i];
            if (c == '\\') {
                std::size_t count = 0;
                while (i < n && text[i] == '\\') {
                    ++count;
                    ++i;
                }
                if (i < n && text[i] == '"') {
                    argument.append(count / 2, '\\');
                    if (count % 2 == 1) {
                        argument += '"';
                        ++i;
                    }
                } else {
                    argument.append(count, '\\');
                }
            } else if (c == '"') {
                if (quoted && i + 1 < n && text[i + 1] == '"') {
                    argument += '"';
                    i += 2;
                } else {
                    quoted = !quoted;
                    ++i;
                }
            } else {
                argument += c;
                ++i;
            }
        }
        arguments.push_back(std::move(argument));
    }
    return arguments;
}

ReadCommandLine readCommandLine(std::string_view commandLine, const ProgramLookUp& lookUp)
{
    ReadCommandLine read;
    read.error = ERROR_FILE_NOT_FOUND;
    for (const Candidate& candidate : candidates(commandLine)) {
        std::string program = withDefaultExtension(candidate.name);
        if (isFileManager(program)) {
            read.kind = ReadCommandLine::Kind::FileManager;
            read.program = program;
            read.folder = fileManagerFolder(splitArguments(candidate.rest));
            return read;
        }
        DWORD error = lookUp(program);
        if (error == ERROR_SUCCESS) {
            read.kind = ReadCommandLine::Kind::Program;
            read.program = program;
            read.arguments = splitArguments(candidate.rest);
            return read;
        }
        read.error = error;
    }
    return read;
}

}  // namespace platform::detail
