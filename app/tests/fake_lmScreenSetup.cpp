// Stands in for the installer: writes each argument on its own line to the file that
// "LM_FAKE_SETUP_RECORD" names, then exits.
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <string>

int main(int argc, char** argv)
{
    const char* record = std::getenv("LM_FAKE_SETUP_RECORD");
    if (!record)
        return 1;
    const std::string finished = std::string(record);
    const std::string partial = finished + ".part";
    {
        std::ofstream out(partial);
        for (int i = 1; i < argc; ++i)
            out << argv[i] << '\n';
    }
    // Appears complete or not at all.
    return std::rename(partial.c_str(), finished.c_str()) == 0 ? 0 : 1;
}
