// Replays every file of the given folders (or files) through the fuzz target:
// the build without libFuzzer runs the seed corpus under the sanitizers.
#include <cstdint>
#include <cstdio>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <vector>

// Gives a fuzz target an ordinary main: each argument is a file or a folder, and every file is
// read whole and passed to the target in one call. A crash in the target ends the process, so the
// exit code only has to report files that could not be opened or a run without inputs.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

static int run_file(const std::string &path)
{
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f)
        return 1;
    std::vector<uint8_t> data;
    unsigned char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        data.insert(data.end(), buf, buf + n);
    std::fclose(f);
    // An empty file is passed on with size 0, which tests the target's own length check.
    LLVMFuzzerTestOneInput(data.data(), data.size());
    return 0;
}

int main(int argc, char **argv)
{
    int files = 0, failed = 0;
    for (int i = 1; i < argc; i++) {
        struct stat st;
        if (stat(argv[i], &st) != 0) {
            std::fprintf(stderr, "cannot read %s\n", argv[i]);
            return 1;
        }
        if (S_ISDIR(st.st_mode)) {
            DIR *d = opendir(argv[i]);
            if (!d)
                return 1;
            while (struct dirent *e = readdir(d)) {
                // Skips "." and ".." together with hidden files.
                if (e->d_name[0] == '.')
                    continue;
                failed += run_file(std::string(argv[i]) + "/" + e->d_name);
                files++;
            }
            closedir(d);
        } else {
            failed += run_file(argv[i]);
            files++;
        }
    }
    std::printf("replayed %d inputs\n", files);
    // No inputs counts as a failure, so an empty corpus folder or a call without arguments does
    // not look like a passed run.
    return (files == 0 || failed) ? 1 : 0;
}
