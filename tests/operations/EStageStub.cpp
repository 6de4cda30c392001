// Stands in for e-Stage in the support operation's tests (never shipped). Started as
// "<stub> /cmd_file <command file>", it appends its arguments and the command file's bytes to
// the file in ESTAGE_STUB_RECORD, then acts by ESTAGE_STUB_MODE:
//   copy   part.stl -> s_part.stl
//   log    the bytes of the file in ESTAGE_STUB_LOG -> the log file
//   crash  aborts
//   none   (or unset) writes nothing

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeAll(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string unixPath(std::string path)
{
    for (char& c : path) {
        if (c == '\\')
            c = '/';
    }
    return path;
}

std::string env(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

} // namespace

int main(int argc, char** argv)
{
    std::string record;
    for (int i = 1; i < argc; ++i)
        record += std::string(argv[i]) + "\n";
    const std::string command = argc > 2 ? readAll(unixPath(argv[2])) : std::string();
    record += "--\n" + command + "\n==\n";
    if (!env("ESTAGE_STUB_RECORD").empty()) {
        std::ofstream out(env("ESTAGE_STUB_RECORD"), std::ios::binary | std::ios::app);
        out << record;
    }

    std::vector<std::string> quoted;
    for (size_t at = command.find('"'); at != std::string::npos; at = command.find('"', at)) {
        const size_t stop = command.find('"', at + 1);
        if (stop == std::string::npos)
            break;
        quoted.push_back(unixPath(command.substr(at + 1, stop - at - 1)));
        at = stop + 1;
    }
    if (quoted.size() < 4)
        return 2;
    const std::string mode = env("ESTAGE_STUB_MODE");
    if (mode == "copy")
        writeAll(quoted[2], readAll(quoted[1]));
    else if (mode == "log")
        writeAll(quoted[3].substr(3), readAll(env("ESTAGE_STUB_LOG")));
    else if (mode == "crash")
        std::abort();
    return 0;
}
