// The user interface's copy of the scanner's scan modes and of the mode
// metadata.
//
// The controller serves all modes as one INI text, the mode list text, in
// the property "ModeList": one section "Mode-{XXXXXXXX}" per mode (its uuid
// as 8 hexadecimal digits; written upper-case, read in either case), one
// key line per value. Section names, keys and values are Latin-1, except the
// values of keys that begin with "ModeName", which are in the character set
// of codecForModeName (Shift-JIS for "_ja", else Latin-1). The text's Range
// entry, a word followed by "lo=", "up=" and "htyp=" parts, is held as the
// four keys "Range", "Range_lo", "Range_up", "Range_htyp".
//
// load() fetches the text and replaces every stored mode; save() sends the
// text of all stored modes back. The controller merges the text it gets
// into its mode file, so save() also removes there, by uuid, each mode that
// the last load() brought and the store no longer holds; a removal the
// controller refuses is tried again at the next save().
//
// The mode metadata, the controller's "/opt/ONetMode.xml", describes the
// mode parameters in nested groups; the store keeps them as two ordered
// lists of parameter groups (group path, parameters): all parameters, and
// the visible ones only. The grey-value range group's "lo", "up" and "htyp"
// are held as "Range_lo", "Range_up" and "Range_htyp", their percent bounds
// in ppm.
//
// One instance, created on first use and never destroyed. The user
// interface's event-loop thread only; every call into the command layer
// blocks until the controller has answered. Pointers handed out by getMode
// and getModes stay valid until the modes next change.
#pragma once

#include <QByteArray>
#include <QDomElement>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

#include "modeparam.h"
#include "scanmode.h"

class QTextCodec;

class ScannerModeManager : public QObject {
public:
    using ParamGroup = QPair<QString, QList<ModeParam>>;

    // What the walk of the mode metadata reports.
    class IModeVisitor {
    public:
        virtual ~IModeVisitor() = default;
        // A paramGroup is entered, with its (possibly generated) name.
        virtual void enterGroup(const QString &name) = 0;
        virtual void enterParameter(const ModeParam &param) = 0;
        // After the paramGroup's content.
        virtual void leaveGroup() = 0;
    };

    static ScannerModeManager *getInstance();

    // A mode id or flags text as stored in settings and modes: unsigned with
    // automatic base ("0x" hexadecimal, a leading 0 octal, else decimal),
    // else signed with the same rules as its 32-bit pattern; 0 when it is no
    // number.
    static quint32 modeNumber(const QString &text);
    // A mode id as the settings keep it: "0x" and lower-case hexadecimal.
    static QString modeIdText(quint32 uuid);
    // The mode's "ModeFlags" value (modeNumber), 0 when it has none.
    static quint32 modeFlags(const ScanMode &mode);

    // --- the modes -------------------------------------------------------
    // Fetches the mode list text; false (store unchanged) when there is no
    // command layer or the controller does not deliver the text.
    bool load();
    // Replaces every stored mode by those of the text; false when the last
    // "Mode-{" section name read had no valid hexadecimal uuid.
    bool load(const QByteArray &text);
    // What a save achieved.
    enum SaveResult {
        Saved,        // the controller took the text and every removal
        NotSent,      // no command layer, a text too long, or refused
        NotAllRemoved // the text was taken, a removal was refused
    };
    // Sends the text of all modes, then removes at the controller the modes
    // that the last load() brought and the store no longer holds.
    SaveResult saveModes();
    // saveModes() == Saved.
    bool save() { return saveModes() == Saved; }
    // The mode list text of all stored modes, without a closing zero byte.
    void save(QByteArray &text) const;

    // Modes of the category (127 and 255: every category up to it) that
    // share an object-class flag (bits 0 to 23) with flags, ascending uuid.
    QList<const ScanMode *> getModes(quint8 category, quint32 flags) const;
    // The mode the controller sets up itself at its start; it is no mode of
    // a scan.
    static constexpr quint32 ControllerStartMode = 0x80000001;
    // The modes offered for a scan: getModes without the controller's start
    // mode, unless every category is asked for (the service's lists).
    QList<const ScanMode *> getOfferedModes(quint8 category, quint32 flags) const;
    const ScanMode *getMode(quint32 uuid) const;
    // The stored mode's name in the current language, or "Unknown Mode(n)".
    QString uuidToModeName(quint32 uuid) const;
    // The largest stored uuid, 0 for an empty store.
    quint32 getLastUuid() const;
    // Stores a copy under the next uuid (the lowest free one above 0 when
    // the uuids are used up to 0xFFFFFFFF); the uuid, 0 when none is free.
    quint32 addMode(const ScanMode &mode);
    // Replaces the values of the stored mode of mode's uuid; false when none.
    bool setMode(const ScanMode &mode);
    // Removes the mode from the store; true when there was one.
    bool removeMode(quint32 uuid);
    // A copy (uuid 0) named "Copy of " + its name in the current language;
    // an empty mode for a uuid that is not stored.
    ScanMode createCopyMode(quint32 uuid) const;
    // A mode (uuid 0) with every parameter of the metadata at its default;
    // loads the metadata first when no group is known.
    ScanMode createNewMode();
    // The character set of a "ModeName" key's value; never null.
    QTextCodec *codecForModeName(const QString &key) const;

    // --- the mode metadata -------------------------------------------------
    // Fetches "/opt/ONetMode.xml" from the controller and loads it; false
    // (groups unchanged) when it cannot be fetched.
    bool loadMetaData();
    // Empties the groups and parses the document into them.
    bool loadMetaData(const QByteArray &xml);
    // Reports the groups and parameters of the document to the visitor;
    // false when it is not a well-formed document with the element "mode".
    bool parseMetaData(const QByteArray &xml, IModeVisitor &visitor);
    bool doParamDesc(const QDomElement &node, const QString &path, IModeVisitor &visitor);
    bool doParam(const QDomElement &node, ModeParam &param);

    int getNumOfGroups() const { return m_groups.size(); }
    int getNumOfVisibleGroups() const { return m_visibleGroups.size(); }
    // A copy of the parameters of group index; empty outside the list.
    QList<ModeParam> getParamsOfGroup(int index) const;
    QList<ModeParam> getParamsOfVisibleGroup(int index) const;

private:
    ScannerModeManager() = default;

    // The visitor of loadMetaData: adds each parameter to the group lists.
    class MyVisitor : public IModeVisitor {
    public:
        MyVisitor(QList<ParamGroup> &groups, QList<ParamGroup> &visibleGroups)
            : m_groups(groups), m_visibleGroups(visibleGroups)
        {}
        void enterGroup(const QString &) override {}
        void enterParameter(const ModeParam &param) override;
        void leaveGroup() override {}

    private:
        QList<ParamGroup> &m_groups;
        QList<ParamGroup> &m_visibleGroups;
    };

    int m_unnamedGroupCount = 1;
    QMap<quint32, ScanMode> m_modes;
    QList<ParamGroup> m_groups;
    QList<ParamGroup> m_visibleGroups;
    // The uuids of the modes that the last load() brought and that the
    // controller still holds as far as the store knows.
    QSet<quint32> m_controllerUuids;
    // The name translations ("ModeName_<lang>") of each mode as the last
    // load() brought them. The controller merges the text it is sent and
    // keeps every key left out, so save() sends a dropped one empty, which
    // reads as no translation.
    QHash<quint32, QStringList> m_controllerNames;

    static ScannerModeManager *m_pInstance;
};
