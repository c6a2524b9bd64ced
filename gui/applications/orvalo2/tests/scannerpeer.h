// The protocol library's test device grown into a small controller for the
// command layer: the properties of the scanner operations, the diagnostics
// and the five file-transfer properties with the controller's types, and a
// transfer file kept in memory.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "testdevice.h"

class ScannerPeer {
public:
    // With `full` false the device offers only its own small tree, which has
    // none of the command layer's properties except "Start" and "ImageList".
    // With `accepting` false it takes its clients from
    // device.startAccepting() on (TestDevice).
    explicit ScannerPeer(bool full = true, bool accepting = true) : device(64, accepting)
    {
        if (!full)
            return;
        uint32_t token = 100;
        auto add = [&](const char *name, int type, bool anyType = false) {
            TestDevice::Prop p{token++, 0, name, type, {}, 0, 0, anyType};
            if (type == 7)
                p.bytes = {0};
            device.addProperty(p);
        };
        for (const char *n : {"Connect", "Disconnect", "StopRequest", "SaImageRemove", "FileOpen", "FileClose"})
            add(n, 11);
        for (const char *n :
             {"UserId", "AppId", "ModeList", "SaImageMetaData", "ImageMetaData", "SmActiveJob", "SmJobRemove", "Report",
              "SystemDate", "FileName", "objPropSelectByName", "objPropertyInfo", "DiagnosticGroups"})
            add(n, 7);
        for (const char *n :
             {"ConnectionEstablished", "CreateImage", "Mode", "Erasor", "PreviewLength", "PreviewHeight",
              "PreviewMirrored", "SaSelectImage", "Verbosity", "ImmediateSystemDate", "FileSize", "objProperty"})
            add(n, 2);
        for (const char *n : {"PreviewData", "SaImageList", "FileData"})
            add(n, 8);
        // The controller's string takes integers and commands as well.
        add("DiagAction", 7, true);
        device.setReadHook([this](TestDevice::Prop &p, uint32_t room) { return onRead(p, room); });
        device.setWriteHook([this](TestDevice::Prop &p) { return onWrite(p); });
    }

    static std::vector<uint8_t> text(const std::string &s)
    {
        std::vector<uint8_t> v(s.begin(), s.end());
        v.push_back(0);
        return v;
    }

    void putFile(const std::string &name, const std::vector<uint8_t> &bytes)
    {
        std::lock_guard<std::mutex> lock(mutex);
        files[name] = bytes;
    }
    std::vector<uint8_t> file(const std::string &name)
    {
        std::lock_guard<std::mutex> lock(mutex);
        return files[name];
    }
    bool fileOpen()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return open;
    }
    std::vector<std::string> ran()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return runs;
    }

    TestDevice device;

private:
    int onRead(TestDevice::Prop &p, uint32_t room)
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (p.name == "FileSize") {
            if (!open)
                return -2343;
            p.i = int32_t(files[name].size());
        } else if (p.name == "FileData") {
            if (!open)
                return -2343;
            const std::vector<uint8_t> &f = files[name];
            const size_t n = std::min<size_t>(room, f.size() - position);
            p.bytes.assign(f.begin() + long(position), f.begin() + long(position + n));
            position += n;
        }
        return 0;
    }
    int onWrite(TestDevice::Prop &p)
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (p.name == "FileName") {
            name.assign(p.bytes.begin(), p.bytes.end());
            name = name.c_str();
        } else if (p.name == "FileOpen") {
            if (p.i == 0) {
                if (!files.count(name))
                    return -2343;
                open = true;
                position = 0;
            } else if (p.i == 1) {
                files[name].clear();
                open = true;
            } else if (p.i == 2) {
                runs.push_back(name);
            }
        } else if (p.name == "FileData") {
            if (!open)
                return -2343;
            files[name].insert(files[name].end(), p.bytes.begin(), p.bytes.end());
        } else if (p.name == "FileClose") {
            open = false;
        }
        return 0;
    }

    std::mutex mutex;
    std::map<std::string, std::vector<uint8_t>> files;
    std::string name;
    bool open = false;
    size_t position = 0;
    std::vector<std::string> runs;
};
