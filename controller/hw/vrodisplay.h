// Display module (entity DISPLAY): composes the text screens of the front
// display (start-up, ready, status bar, service text, error and warning
// codes) with cursor-control sequences, converts them from UTF-8 into the
// display's 8-bit character set with a code page from /opt/codepages.ini,
// and keeps the system and slot LED bits. A model's display module turns the
// stored state into hardware output in its own step.
#pragma once

#include "vrobase.h"

#include <map>
#include <string>

class VRODisplay : public VROBase {
public:
    VRODisplay();
    ~VRODisplay() override;

    int execute() override; // nothing: the model's step drives the hardware
    int report(ini2 *document, int index, int verbosity) override;

    virtual int LoadCodepage(const std::string &name);
    virtual int setTextOutput(const std::string &text);
    virtual int clearText();
    virtual int show_InitScreen(int mode);
    virtual int show_IdleScreen(int mode);
    virtual int show_StatusBarScreen(int mode);
    virtual int show_ServiceScreen(int mode);
    virtual int show_ErrorScreen(int mode);
    virtual int set(unsigned bits);
    virtual int clear(unsigned bits);
    virtual int setSlot(int slot, unsigned bits);
    virtual int clearSlot(int slot, unsigned bits);
    virtual unsigned getSlot(int slot);
    virtual int setAppOutput(const std::string &text);
    virtual void setCodepage(std::multimap<int, unsigned char> &map);
    virtual int setCodepage(const std::string &name);
    virtual int showScreen(int screen, int mode);
    virtual int setScreenParameter(int id, int value);
    virtual int setScreenParameter(int id, const std::string &value);

    int getAsciiCode(int codePoint);
    void appendAsciiCode(std::string &out, int codePoint);
    void UTF8ToAscii(std::string &text);

    unsigned getSystemLeds() const { return static_cast<unsigned>(systemLeds); }
    const std::string &getAppOutput() const { return appOutput; }
    const std::string &getTextOutput() const { return textOutput; }
    const std::string &getCodepageName() const { return codepageName; }
    int getCurrentScreen() const { return currentScreen; }
    int getBarsShown() const { return barsShown; }
    int getPendingCommand() const { return pendingCommand; }
    // Build number shown on the start-up and ready screens.
    void setFirmwareBuild(const char *build) { firmwareBuild = build; }

protected:
    // Mode 0 draws; mode 1 draws when a parameter changed (and clears the
    // flag); any other mode draws nothing.
    bool shouldDraw(int mode);
    int showStartupText(int mode, const char *lastLine);

    std::string codepageName;
    std::multimap<int, unsigned char> codepage;
    unsigned char replacement = '_';
    // LED words, held as long so that a model can publish them as module
    // properties (addProperty binds longs); only the low 32 bits are used.
    long systemLeds = 256;
    long slotLeds[6] = {0, 0, 0, 0, 0, 0};
    std::string appOutput;
    std::string textOutput;
    std::string parameter[9] = {"-", "-", "-", "", "", "", "", "-", ""};
    int displayCode = 0;
    int progress = 0;
    int progressEnd = -1;
    int currentScreen = -1;
    int barsShown = 0;
    int warningShown = 0;
    bool changed = false;
    const char *firmwareBuild = "1951";
};
