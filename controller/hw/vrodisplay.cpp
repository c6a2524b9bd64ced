/*
 * Prepares what a small text display and its LEDs should show: it converts UTF-8 into the
 * display's own code page, keeps the LED bits and builds the screens from stored parameters.
 * Output is not sent from here but left in pendingCommand, textOutput and appOutput, where a newer
 * command replaces an older one. The usual path is setScreenParameter(), which marks a change,
 * then showScreen(), which with mode 0 always draws and with mode 1 draws only after a change. The
 * screens share that one change mark.
 */
#include "vrodisplay.h"

#include "ini2.h"
#include "scannerpath.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char *const kBlock = "\xE2\x96\x88"; // U+2588, full block

// These screens write through setTextOutput() and own the text line, so application output must
// not clear it and no warning may be put there.
bool isTextScreen(int screen)
{
    return screen == 2 || screen == 3 || screen == 4;
}

} // namespace

VRODisplay::VRODisplay()
{
    setEntity(ENTITY_DISPLAY);
}

VRODisplay::~VRODisplay()
{
    systemLeds = 0;
}

int VRODisplay::execute()
{
    return 0;
}

// Code page -------------------------------------------------------------------

int VRODisplay::LoadCodepage(const std::string &name)
{
    ini2 document;
    document.load(scannerPath("/opt/codepages.ini").c_str());
    // Reset before the first check, so it also applies when loading fails.
    replacement = '_';
    if (name.empty() || !document.find(name.c_str()))
        return -11;
    // Filled separately and swapped in at the end, so a failure halfway leaves the code page in
    // use as it was.
    std::multimap<int, unsigned char> loaded;
    void *handle = nullptr;
    char section[256], key[256], value[1024];
    std::snprintf(section, sizeof section, "%s", name.c_str());
    for (;;) {
        if (document.iterate(&handle, section, key, value, 0) != 0) {
            document.iterEnd(&handle);
            return -11;
        }
        // A null handle after a successful call marks the end of the section.
        if (!handle)
            break;
        // Base 0 accepts decimal as well as 0x notation, both here and for the bytes below.
        const int codePoint = static_cast<int>(std::strtol(key, nullptr, 0));
        // The first mapping of a character wins. Adding a second one would make its bytes come out
        // after those of the first.
        if (loaded.count(codePoint)) {
            slog(3, "%s: Codepage %s: duplicate mapping for unicode char %d", __func__, name.c_str(), codePoint);
            continue;
        }
        const char *p = value;
        // One character may map to several bytes: "0x41,0x45" puts out AE. The list ends at the
        // first thing that is not a number or not directly followed by a comma, so a blank before
        // a comma cuts it off.
        for (;;) {
            char *end = nullptr;
            const long byte = std::strtol(p, &end, 0);
            if (end == p)
                break;
            // Zero bytes are dropped; a character left with no byte is later shown as the
            // replacement.
            if ((byte & 0xFF) != 0)
                loaded.emplace(codePoint, static_cast<unsigned char>(byte & 0xFF));
            if (*end != ',')
                break;
            p = end + 1;
        }
    }
    setCodepage(loaded);
    return 0;
}

// Takes the contents by swapping: the caller's map holds the previous code page afterwards.
void VRODisplay::setCodepage(std::multimap<int, unsigned char> &map)
{
    codepage.swap(map);
}

int VRODisplay::setCodepage(const std::string &name)
{
    const int r = LoadCodepage(name);
    // The name changes only on success, so it keeps naming the page that is really loaded.
    if (r == 0)
        codepageName = name;
    return r;
}

// Gives a single code even when the character maps to several bytes; appendAsciiCode() puts out
// all of them.
int VRODisplay::getAsciiCode(int codePoint)
{
    if (codePoint < 128)
        return codePoint;
    auto it = codepage.find(codePoint);
    return it == codepage.end() ? replacement : it->second;
}

void VRODisplay::appendAsciiCode(std::string &out, int codePoint)
{
    if (codePoint < 128) {
        out.push_back(static_cast<char>(codePoint));
        return;
    }
    // Equal keys keep their order of insertion, so the bytes come out in the order of the list in
    // the file.
    auto range = codepage.equal_range(codePoint);
    if (range.first == range.second) {
        out.push_back(static_cast<char>(replacement));
        return;
    }
    for (auto it = range.first; it != range.second; ++it)
        out.push_back(static_cast<char>(it->second));
}

// Decodes each sequence to a code point and maps it: E2 82 AC becomes 0x02, then 0x82, then
// 0x20AC. The result is no longer UTF-8, so a text may pass through here only once.
void VRODisplay::UTF8ToAscii(std::string &text)
{
    std::string out;
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        const unsigned char lead = static_cast<unsigned char>(text[i++]);
        int codePoint;
        int following;
        if (lead < 0x80) {
            codePoint = lead;
            following = 0;
        } else if ((lead & 0xE0) == 0xC0) {
            codePoint = lead & 0x1F;
            following = 1;
        } else if ((lead & 0xF0) == 0xE0) {
            codePoint = lead & 0x0F;
            following = 2;
        } else if ((lead & 0xF8) == 0xF0) {
            codePoint = lead & 0x07;
            following = 3;
        } else {
            continue; // stray continuation byte or 0xF8 and above
        }
        while (following > 0 && i < n) {
            const unsigned char next = static_cast<unsigned char>(text[i++]);
            if ((next & 0xC0) != 0x80)
                break; // ends the sequence early and is consumed with it
            codePoint = (codePoint << 6) | (next & 0x3F);
            --following;
        }
        // Code point 0 is dropped, which keeps zero bytes out of the output.
        if (codePoint > 0)
            appendAsciiCode(out, codePoint);
    }
    text.swap(out);
}

// Output ------------------------------------------------------------------------

int VRODisplay::setTextOutput(const std::string &text)
{
    pendingCommand = 1;
    textOutput = text;
    UTF8ToAscii(textOutput);
    return 0;
}

int VRODisplay::clearText()
{
    pendingCommand = 2;
    textOutput.clear();
    return 0;
}

int VRODisplay::setAppOutput(const std::string &text)
{
    slog(8, "%s: %s", "setAppOutput", text.c_str());
    // Outside the text screens, command 2 removes the text line, as clearText() does. On a text
    // screen the pending text has to survive.
    if (!isTextScreen(currentScreen))
        pendingCommand = 2;
    appOutput = text;
    UTF8ToAscii(appOutput);
    return 0;
}

// LEDs --------------------------------------------------------------------------

int VRODisplay::set(unsigned bits)
{
    systemLeds = static_cast<long>(static_cast<unsigned>(systemLeds) | bits);
    return 0;
}

int VRODisplay::clear(unsigned bits)
{
    systemLeds = static_cast<long>(static_cast<unsigned>(systemLeds) & ~bits);
    return 0;
}

int VRODisplay::setSlot(int slot, unsigned bits)
{
    // There are six slots, 0 to 5; another number changes nothing and returns -1.
    if (slot < 0 || slot > 5)
        return -1;
    slotLeds[slot] = static_cast<long>(static_cast<unsigned>(slotLeds[slot]) | bits);
    return 0;
}

int VRODisplay::clearSlot(int slot, unsigned bits)
{
    if (slot < 0 || slot > 5)
        return -1;
    slotLeds[slot] = static_cast<long>(static_cast<unsigned>(slotLeds[slot]) & ~bits);
    return 0;
}

unsigned VRODisplay::getSlot(int slot)
{
    // A bad slot number reads as 0 and cannot be told from a slot with its LEDs off.
    return slot < 0 || slot > 5 ? 0u : static_cast<unsigned>(slotLeds[slot]);
}

// Screens -----------------------------------------------------------------------

int VRODisplay::setScreenParameter(int id, int value)
{
    switch (id) {
    case 3:
        // Does not mark a change, so the screen is not redrawn for it; showScreen() finds a new
        // code by comparing it with warningShown. Id 8 sets the same value but does mark the
        // change, which the error screen needs in mode 1.
        displayCode = value;
        return 0;
    case 5:
        progress = value;
        break;
    case 6:
        progressEnd = value;
        break;
    case 8:
        displayCode = value;
        break;
    default:
        return -11;
    }
    changed = true;
    return 0;
}

int VRODisplay::setScreenParameter(int id, const std::string &value)
{
    switch (id) {
    case 0:
    case 1:
    case 2:
    case 4:
    case 7:
        parameter[id] = value;
        changed = true;
        return 0;
    default:
        return -11;
    }
}

// Drawing in mode 1 uses up the change mark. Mode 0 leaves it set, so the next call in mode 1
// draws once more.
bool VRODisplay::shouldDraw(int mode)
{
    if (mode == 0)
        return true;
    if (mode == 1 && changed) {
        changed = false;
        return true;
    }
    return false;
}

int VRODisplay::showStartupText(int mode, const char *lastLine)
{
    if (!shouldDraw(mode))
        return 0;
    const std::string text = std::string("\f") + parameter[0] + " FW: " + firmwareBuild + "\n\rSN: " + parameter[1] +
                             "\n\r" + parameter[2] + "\n\r" + lastLine;
    return setAppOutput(text);
}

int VRODisplay::show_InitScreen(int mode)
{
    return showStartupText(mode, "INIT SYSTEM");
}

int VRODisplay::show_IdleScreen(int mode)
{
    return showStartupText(mode, "READY");
}

int VRODisplay::show_StatusBarScreen(int mode)
{
    // A negative progress counts as 1 and shows no bar. Each bar stands for 5 %, so 100 % gives
    // 20.
    const int percent = progress < 0 ? 1 : progress;
    const int blocks = percent / 5;
    if (mode == 0) {
        std::string text = parameter[4].empty() ? std::string("\33[1;4H\33[K")
                                                : "\33[1;3H\33[K" + parameter[4] + "\33[1;4H\33[K";
        for (int i = 0; i < blocks; ++i)
            text += kBlock;
        barsShown = blocks;
        return setTextOutput(text);
    }
    if (mode != 1 || !changed)
        return 0;
    changed = false;
    // Reaching the end value switches to the empty screen 5. A negative end value turns this off.
    if (progress == progressEnd && progressEnd >= 0)
        return showScreen(5, 0);
    // More than 20 bars, from 105 % on, are ignored and the last bar line stays.
    if (blocks == barsShown || blocks > 20)
        return 0;
    std::string text;
    if (blocks > barsShown) {
        char move[32];
        std::snprintf(move, sizeof move, "\033[%d;4H", barsShown + 1);
        text = move;
        for (int i = barsShown; i < blocks; ++i)
            text += kBlock;
    } else {
        // Wipes one bar per step to the left and relies on the cursor still standing behind the
        // last bar.
        for (int i = blocks; i < barsShown; ++i)
            text += "\b \b";
    }
    barsShown = blocks;
    return setTextOutput(text);
}

int VRODisplay::show_ServiceScreen(int mode)
{
    if (!shouldDraw(mode))
        return 0;
    return setTextOutput("\33[1;4H\33[K" + parameter[7]);
}

int VRODisplay::show_ErrorScreen(int mode)
{
    if (!shouldDraw(mode))
        return 0;
    char text[64];
    std::snprintf(text, sizeof text, "\33[1;4H\33[KERROR:  %d", displayCode);
    return setTextOutput(text);
}

int VRODisplay::showScreen(int screen, int mode)
{
    currentScreen = screen;
    switch (screen) {
    case 0:
        show_InitScreen(mode);
        break;
    case 1:
        show_IdleScreen(mode);
        break;
    case 2:
        show_StatusBarScreen(mode);
        break;
    case 3:
        show_ServiceScreen(mode);
        break;
    case 4:
        show_ErrorScreen(mode);
        break;
    case 5:
        if (mode == 0)
            clearText();
        break;
    default:
        clearText();
        break;
    }
    // Uses currentScreen and not the argument, because the status bar may have switched to screen
    // 5 meanwhile. It has to follow the drawing, since setAppOutput() would replace the warning's
    // command with a clear. A code that arrives during a text screen stays unequal to warningShown
    // and is shown once that screen is left.
    if (!isTextScreen(currentScreen) && displayCode != warningShown) {
        warningShown = displayCode;
        if (displayCode == 0) {
            clearText();
        } else {
            char text[64];
            std::snprintf(text, sizeof text, "\33[1;4H\33[KWARNING: %d", displayCode);
            setTextOutput(text);
        }
    }
    return 0;
}

int VRODisplay::report(ini2 *document, int index, int verbosity)
{
    // An empty name is reported only above verbosity 6. The base report runs in any case, even
    // without a document.
    if (document && verbosity > 4 && (!codepageName.empty() || verbosity > 6)) {
        char section[256] = "";
        GetReportSection(section, sizeof section);
        document->set(section, "Codepage", codepageName.c_str());
    }
    return VROBase::report(document, index, verbosity);
}
