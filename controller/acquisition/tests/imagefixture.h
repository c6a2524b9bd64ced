// Raw streams, image-info records and a test double of the raw-stream
// reader for the image generator's tests.
#pragma once

#include "imagegenerator.h"
#include "rawwordsource.h"
#include "samplestream.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace imgtest {

// Builds a raw stream as the sampler stores it.
struct Stream {
    std::vector<uint16_t> words;
    Stream &sol(uint16_t leading = 0) { return put({STK_SOL, leading}); }
    Stream &pixels(const std::vector<uint16_t> &p) { return put(p); }
    Stream &run(int n, uint16_t v) { return put(std::vector<uint16_t>(n, v)); }
    Stream &rlez(uint16_t n) { return put({STK_RLEZ, n}); }
    Stream &eot() { return put({STK_EOT, STK_EOT}); }
    Stream &put(const std::vector<uint16_t> &w)
    {
        words.insert(words.end(), w.begin(), w.end());
        return *this;
    }
    // One line per row: line start, then the samples.
    Stream &rows(const std::vector<std::vector<uint16_t>> &r)
    {
        for (const auto &row : r)
            sol().pixels(row);
        return *this;
    }
    int64_t bytePos() const { return static_cast<int64_t>(words.size()) * 2; }
    void writeTo(const std::string &path) const
    {
        FILE *f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(words.data(), 2, words.size(), f);
        std::fclose(f);
    }
};

// An image-info record: mode texts as the mode file gives them.
inline Json::Value record(int xAnf, int xEnd, int rows, int64_t filepos, const std::string &tempFile,
                          const Json::Value &mode = Json::Value(Json::objectValue))
{
    Json::Value r(Json::objectValue);
    r["AcquisitionModeContent"] = mode;
    r["ManufacturerModelName"] = "Scanner 1";
    r["RequestingSoftwareID"] = "Viewer 2";
    r["OperatorsName"].append("jdoe");
    r["ImagerPixelSpacing"].append(0.0254);
    r["ImagerPixelSpacing"].append(0.0254);
    Json::Value &i = r["AdditionalScanInfo"];
    i["X_anf"] = xAnf;
    i["X_end"] = xEnd;
    i["Y_anf"] = 1;
    i["Y_end"] = rows;
    i["Filepos"] = static_cast<Json::Int64>(filepos);
    i["PathTempfile"] = tempFile;
    return r;
}

inline Json::Value mode(std::initializer_list<std::pair<const char *, const char *>> kv)
{
    Json::Value m(Json::objectValue);
    for (const auto &p : kv)
        m[p.first] = p.second;
    return m;
}

// A stream in memory whose words arrive in portions: `available` words can
// be read; each wait() runs onWait, which may release more or end the stream.
class MemorySource : public RawWordSource {
public:
    std::vector<uint16_t> words;
    size_t available = 0;
    size_t pos = 0;
    int waits = 0;
    bool closed = false;
    std::function<WaitResult(MemorySource &)> onWait = [](MemorySource &) { return kPending; };

    int open() override { return 0; }
    int seek(int64_t off) override
    {
        pos = static_cast<size_t>(off / 2);
        return 0;
    }
    long read(uint16_t *w, size_t max) override
    {
        size_t n = 0;
        while (n < max && pos < available && pos < words.size())
            w[n++] = words[pos++];
        return static_cast<long>(n);
    }
    WaitResult wait(int) override
    {
        ++waits;
        return onWait(*this);
    }
    void close() override { closed = true; }
    const char *name() const override { return "memory"; }
};

// A folder of its own below the test's SCANNER_ROOT.
class TempDir {
public:
    TempDir()
    {
        char tmpl[] = "/tmp/imgtestXXXXXX";
        path = mkdtemp(tmpl);
        setenv("SCANNER_ROOT", path.c_str(), 1);
    }
    ~TempDir()
    {
        std::string cmd = "rm -rf '" + path + "'";
        if (std::system(cmd.c_str()) != 0) {
        }
        unsetenv("SCANNER_ROOT");
    }
    std::string operator/(const std::string &name) const { return path + "/" + name; }
    std::string path;
};

// Rows of an image as a flat vector.
inline std::vector<uint16_t> flat(const std::vector<std::vector<uint16_t>> &rows)
{
    std::vector<uint16_t> v;
    for (const auto &r : rows)
        v.insert(v.end(), r.begin(), r.end());
    return v;
}

// The bytes of a file ("" when it cannot be read).
inline std::string fileText(const std::string &path)
{
    std::string s;
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f)
        return s;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        s.append(buf, n);
    std::fclose(f);
    return s;
}

inline Json::Value parseFile(const std::string &path)
{
    Json::Value v;
    std::string s = fileText(path);
    while (!s.empty() && s.back() == '\0')
        s.pop_back();
    Json::CharReaderBuilder b;
    std::string err;
    std::unique_ptr<Json::CharReader> r(b.newCharReader());
    r->parse(s.data(), s.data() + s.size(), &v, &err);
    return v;
}

// A generator for which the file of one name runs onto a full medium: its
// part file is made as usual, but the data goes to /dev/full.
class FullMediumGenerator : public ImageGenerator {
public:
    explicit FullMediumGenerator(std::string fullFile) : m_full(std::move(fullFile)) {}
    FILE *createPartFile(const std::string &finalPath, std::string *partName) override
    {
        FILE *f = ImageGenerator::createPartFile(finalPath, partName);
        if (!f || finalPath != m_full)
            return f;
        std::fclose(f);
        return std::fopen("/dev/full", "wb");
    }

private:
    std::string m_full;
};

// Parses a whole file with jsoncpp's strict mode, as strict JSON tools read
// it: every byte up to the end of the file must belong to the document (no
// zero byte behind it, no comments).
inline bool parseStrict(const std::string &path, Json::Value *out, std::string *errors = nullptr)
{
    const std::string s = fileText(path);
    if (s.empty())
        return false;
    Json::CharReaderBuilder b;
    Json::CharReaderBuilder::strictMode(&b.settings_);
    std::unique_ptr<Json::CharReader> r(b.newCharReader());
    std::string err;
    const bool ok = r->parse(s.data(), s.data() + s.size(), out, &err);
    if (errors)
        *errors = err;
    return ok;
}

// Names in a folder that begin with "." (temporary files of the writers).
inline std::vector<std::string> hiddenFiles(const std::string &dir)
{
    std::vector<std::string> names;
    std::string cmd = "ls -A '" + dir + "' 2>/dev/null";
    FILE *p = popen(cmd.c_str(), "r");
    if (!p)
        return names;
    char line[1024];
    while (std::fgets(line, sizeof line, p)) {
        std::string n(line);
        while (!n.empty() && n.back() == '\n')
            n.pop_back();
        if (!n.empty() && n[0] == '.')
            names.push_back(n);
    }
    pclose(p);
    return names;
}

} // namespace imgtest
