// The system root (SCANNER_ROOT) that a test needs, whatever the shell
// exported: set to the folder given, or removed for an empty one, while the
// object lives; the value before is put back at its end. A test that hands
// real paths to code that maps fixed paths removes the root; one that gives
// fixed paths sets its own folder.
#pragma once

#include <cstdlib>
#include <string>

class ScopedScannerRoot {
public:
    explicit ScopedScannerRoot(const std::string &root = std::string())
    {
        if (const char *before = std::getenv("SCANNER_ROOT")) {
            m_had = true;
            m_before = before;
        }
        if (root.empty())
            unsetenv("SCANNER_ROOT");
        else
            setenv("SCANNER_ROOT", root.c_str(), 1);
    }
    ~ScopedScannerRoot()
    {
        if (m_had)
            setenv("SCANNER_ROOT", m_before.c_str(), 1);
        else
            unsetenv("SCANNER_ROOT");
    }
    ScopedScannerRoot(const ScopedScannerRoot &) = delete;
    ScopedScannerRoot &operator=(const ScopedScannerRoot &) = delete;

private:
    bool m_had = false;
    std::string m_before;
};
