/*
 * Keeps the scan modes in a map ordered by uuid, filled from the controller's text and turned back
 * into text for a save, and beside it two lists of parameter groups that a visitor builds during
 * the walk of the metadata XML. Edits change the map alone; what the controller holds is
 * remembered apart, in two records that the fetching load rebuilds. A save compares the map with
 * these records to find the translations to blank and the modes to remove, and new uuids are
 * chosen against both.
 */
#include "scannermodemanager.h"

#include <QDebug>
#include <QDomDocument>
#include <QTextCodec>

#include <algorithm>
#include <cmath>
#include <limits>

#include "abstractconnector.h"
#include "dcpvrocommand.h"
#include "guialarmobserver.h"
#include "ini2.h"

ScannerModeManager *ScannerModeManager::m_pInstance = nullptr;

namespace {

const char *const SourceName = "ScannerModeManager";
// The lines under which the critical reports of the store are known in the
// service logs.
enum ReportLine {
    LoadWithoutCommand = 44,
    RangeTooShort = 237,
    RangeNoLo = 238,
    RangeNoUp = 239,
    RangeNoHtyp = 240,
    SaveWithoutCommand = 264,
    MetaDataWithoutCommand = 428,
    MetaDataNotFetched = 432,
    MetaDataNotXml = 562,
};

const QString NameKey = QStringLiteral("ModeName");
const QString TranslationPrefix = QStringLiteral("ModeName_");
const QString RangeKey = QStringLiteral("Range");
const QString RangeLo = QStringLiteral("Range_lo");
const QString RangeUp = QStringLiteral("Range_up");
const QString RangeHtyp = QStringLiteral("Range_htyp");
const QString SectionPrefix = QStringLiteral("Mode-{");
const QString GreyValueRangeGroup = QStringLiteral("root.Operations.Grey_value_range");

// Both bounds of a Range entry when its text gives none.
constexpr int DefaultRangeBound = 1500;
// The controller hands out the mode list text and its zero byte in this
// many bytes at most.
constexpr int ModeListRoom = 32000;
constexpr int PpmPerPercent = 10000;

// Buffers of one entry of the mode list text: section and key are cut to
// 255 bytes, a value to 1023.
constexpr int NameRoom = 256;
constexpr int ValueRoom = 1024;

// The command layer, or null after the critical report under the line.
DcpVroCommand *commandLayer(int line)
{
    // The cast gives null for a missing connector as well as for one of another type, so callers
    // have one result to test.
    auto *command = qobject_cast<DcpVroCommand *>(AbstractConnector::instance(QStringLiteral("Command")));
    if (!command)
        printCritical(SourceName, line, "command", " ");
    return command;
}

// The Range entry's value as its word and the three numbers.
void splitRange(ScanMode &mode, const QString &value)
{
    // "AutoGrayRange lo=100 up=2000 htyp=1" ends as "AutoGrayRange", "100", "2000" and "1". An
    // empty text still splits into one empty part, so parts.first() below has something to return.
    const QStringList parts = value.simplified().split(QLatin1Char(' '));
    int lo = DefaultRangeBound;
    int up = DefaultRangeBound;
    int htyp = 0;
    const auto take = [](const QString &part, const QString &marker, int &number) {
        const int at = part.indexOf(marker);
        // A marker without a readable number gives 0, not the default: "lo=" sets 0, while a text
        // with no "lo=" at all keeps 1500.
        if (at >= 0)
            number = part.mid(at + marker.size()).toInt(nullptr, 10);
    };
    for (const QString &part : parts) {
        take(part, QStringLiteral("lo="), lo);
        take(part, QStringLiteral("up="), up);
        take(part, QStringLiteral("htyp="), htyp);
    }
    // In a mode without these keys the four calls append in this order, which makes the neighbours
    // that save() expects directly after "Range".
    mode.setValue(RangeKey, parts.first());
    mode.setValue(RangeLo, QString::number(lo));
    mode.setValue(RangeUp, QString::number(up));
    mode.setValue(RangeHtyp, QString::number(htyp));
}

// x rounded to the nearest integer, a half towards plus infinity.
qint64 roundHalfUp(float x)
{
    // NaN would pass through the clamp unchanged, and its conversion to an integer is undefined.
    if (std::isnan(x))
        return 0;
    // Far beyond every bound the parameters use; keeps the conversion defined.
    constexpr float Limit = 1e18f;
    x = std::clamp(x, -Limit, Limit);
    if (x >= 0)
        return qint64(x + 0.5f);
    // The conversion cuts towards zero, which would round negative values the wrong way, so the
    // fraction is first made positive with a lower integer t. For -2.5, t is -3, the rest 0.5 +
    // 0.5 gives 1, and the result is -2; -2.6 gives -3.
    const qint64 t = qint64(x - 1);
    return qint64(x - float(t) + 0.5f) + t;
}

// A percent bound in ppm, kept within the 32-bit range.
qint32 percentToPpm(qint32 percent)
{
    // Multiplied in 64 bits because the product can leave the 32-bit range: 300000 percent would
    // be 3000000000 ppm and is cut to 2147483647.
    const qint64 ppm = qint64(percent) * PpmPerPercent;
    return qint32(std::clamp<qint64>(ppm, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()));
}

// Groups stand in the order in which their first parameter arrived. Parameters with the same path
// meet in one group, even when their elements lie apart in the document.
void addToGroup(QList<ScannerModeManager::ParamGroup> &groups, const ModeParam &param)
{
    for (auto &group : groups)
        if (group.first == param.group) {
            group.second.append(param);
            return;
        }
    groups.append(qMakePair(param.group, QList<ModeParam>{param}));
}

} // namespace

ScannerModeManager *ScannerModeManager::getInstance()
{
    if (!m_pInstance)
        m_pInstance = new ScannerModeManager;
    return m_pInstance;
}

// --- the mode list text ------------------------------------------------------

bool ScannerModeManager::load()
{
    DcpVroCommand *command = commandLayer(LoadWithoutCommand);
    if (!command)
        return false;
    QByteArray text;
    // Leaving before the parse keeps the old modes and both records of the controller's state
    // together.
    if (command->getModes(text) != 0)
        return false;
    const bool ok = load(text);
    // The records are taken straight after the parse, before an edit can change the map, and also
    // when ok is false, since the modes that were read are at the controller all the same. Loading
    // from a given text alone leaves the records untouched.
    m_controllerUuids.clear();
    m_controllerNames.clear();
    for (auto it = m_modes.cbegin(); it != m_modes.cend(); ++it) {
        m_controllerUuids.insert(it.key());
        for (const auto &entry : it->values)
            if (entry.first.startsWith(TranslationPrefix))
                m_controllerNames[it.key()].append(entry.first);
    }
    return ok;
}

bool ScannerModeManager::load(const QByteArray &text)
{
    bool ok = true;
    m_modes.clear();
    ini2 ini(text.constData(), text.size());
    char section[NameRoom] = "";
    char key[NameRoom] = "";
    char value[ValueRoom] = "";
    // Entries of the document's unnamed section come first and name no mode.
    QString previous;
    quint32 uuid = 0;
    void *iter = nullptr;
    while (ini.iterate(&iter, section, key, value, 1) == 0 && iter) {
        const QString name = QString::fromLatin1(section);
        // The uuid is worked out only when the section name changes and then holds for the entries
        // that follow under that name.
        if (name != previous) {
            previous = name;
            uuid = 0;
            if (name.startsWith(SectionPrefix)) {
                // "Mode-{0000001A}" gives uuid 26. A bad number turns into 0, which skips the
                // entries of this section but not the later ones; the next mode section overwrites
                // ok.
                uuid = name.mid(SectionPrefix.size(), 8).toUInt(&ok, 16);
                if (!ok)
                    uuid = 0;
                // The map creates the mode with uuid 0, so the field is set here to agree with its
                // key. A section that repeats a uuid adds to the mode already there.
                if (uuid != 0 && !m_modes.contains(uuid))
                    m_modes[uuid].uuid = uuid;
            }
        }
        if (uuid == 0)
            continue;
        // Values go through setValue, so a key that occurs twice keeps its first place and takes
        // the later value.
        ScanMode &mode = m_modes[uuid];
        const QString k = QString::fromLatin1(key);
        if (k.startsWith(NameKey))
            mode.setValue(k, codecForModeName(k)->toUnicode(value));
        else if (k == RangeKey)
            splitRange(mode, QString::fromLatin1(value));
        else
            mode.setValue(k, QString::fromLatin1(value));
    }
    // An iterator still set here means that iterate() stopped with a non-zero result, so it has to
    // be ended by hand.
    if (iter)
        ini.iterEnd(&iter);
    return ok;
}

void ScannerModeManager::save(QByteArray &text) const
{
    ini2 ini;
    // The map runs by ascending uuid, so the sections come out in that order however the modes
    // were added.
    for (const ScanMode &mode : m_modes) {
        const QByteArray section = QString::asprintf("Mode-{%08X}", mode.uuid).toLatin1();
        const auto &values = mode.values;
        for (int i = 0; i < values.size(); ++i) {
            const QString &key = values[i].first;
            QByteArray value;
            // The test takes in the translations too; each picks its codec by its own key, as
            // load() does, so a name survives the way out and back.
            if (key.startsWith(NameKey)) {
                value = codecForModeName(key)->fromUnicode(values[i].second);
            } else if (key == RangeKey) {
                QString range = values[i].second;
                bool whole = false;
                // The size is tested first, so that the key tests after it stay inside the list.
                // With "Range" at index 2 the list needs at least 6 entries, as index 5 must
                // exist.
                if (!(i + 3 < values.size()))
                    printCritical(SourceName, RangeTooShort, "i+3 < values.size()", " ");
                else if (values[i + 1].first != RangeLo)
                    printCritical(SourceName, RangeNoLo, "values[i+1].first == \"Range_lo\"", " ");
                else if (values[i + 2].first != RangeUp)
                    printCritical(SourceName, RangeNoUp, "values[i+2].first == \"Range_up\"", " ");
                else if (values[i + 3].first != RangeHtyp)
                    printCritical(SourceName, RangeNoHtyp, "values[i+3].first == \"Range_htyp\"", " ");
                else
                    whole = true;
                // Puts the parts that splitRange took apart together again: "AutoGrayRange",
                // "100", "2000" and "1" give "AutoGrayRange lo=100 up=2000 htyp=1".
                if (whole)
                    range += QStringLiteral(" lo=%1 up=%2 htyp=%3")
                                 .arg(values[i + 1].second, values[i + 2].second, values[i + 3].second);
                value = range.toLatin1();
                // The bounds and the type are already in the range text, so they are not written
                // as keys of their own.
                i += 3;
            } else {
                value = values[i].second.toLatin1();
            }
            ini.set(section.constData(), key.toLatin1().constData(), value.constData());
        }
    }
    text = QByteArray(ini.getBuffer(), ini.getSize() - 1);
}

// The order counts: dropped translations are added before the text is built, so that it carries
// them, and modes are removed only after the controller has taken the text. A refused text thus
// leaves the controller's old modes in place.
ScannerModeManager::SaveResult ScannerModeManager::saveModes()
{
    // A translation that a new "ModeName" dropped would come back from the
    // controller's list: it goes as an empty value and stays so here.
    for (auto it = m_modes.begin(); it != m_modes.end(); ++it)
        for (const QString &key : m_controllerNames.value(it.key()))
            if (std::none_of(it->values.cbegin(), it->values.cend(), [&key](const auto &e) { return e.first == key; }))
                it->values.append(qMakePair(key, QString()));
    QByteArray text;
    save(text);
    DcpVroCommand *command = commandLayer(SaveWithoutCommand);
    if (!command)
        return NotSent;
    // The controller would take a longer text but could not hand it out
    // again: every later load would fail.
    if (text.size() + 1 > ModeListRoom) {
        // A text of 31999 bytes still fits with its zero byte; one of 32000 ends here.
        qWarning() << "save()"
                   << "the mode list text of" << text.size() << "bytes exceeds the controller's" << ModeListRoom - 1
                   << "bytes, not sent";
        return NotSent;
    }
    if (command->setModes(text) != 0)
        return NotSent;
    bool ok = true;
    // A copy, because the loop takes uuids out of the set; sorted, because a QSet has no fixed
    // order.
    QList<quint32> known(m_controllerUuids.cbegin(), m_controllerUuids.cend());
    std::sort(known.begin(), known.end());
    for (quint32 uuid : known) {
        if (m_modes.contains(uuid))
            continue;
        if (command->removeMode(uuid) == 0) {
            // From here on addMode may give the uuid again. A refused one stays in the set, which
            // is what brings it up at the next save and keeps it from being reused until then.
            m_controllerUuids.remove(uuid);
        } else {
            qWarning() << "save()"
                       << "the controller did not remove mode" << uuid << ", tried again at the next save";
            ok = false;
        }
    }
    return ok ? Saved : NotAllRemoved;
}

QList<const ScanMode *> ScannerModeManager::getModes(quint8 category, quint32 flags) const
{
    QList<const ScanMode *> list;
    for (const ScanMode &mode : m_modes) {
        // A "ModeFlags" value of 0x02000005 means category 2 with the flags 1 and 4. It matches
        // category 2, 127 or 255 when flags contains 1 or 4. A mode without the entry reads as 0
        // and never matches, nor does anything when the low 24 bits of flags are 0.
        const quint32 v = ScannerModeManager::modeFlags(mode);
        const quint32 c = v >> 24;
        const bool categoryMatches = (category == 127 || category == 255) ? c <= category : c == category;
        if (categoryMatches && (flags & 0xFFFFFFu & v) != 0)
            list.append(&mode);
    }
    return list;
}

QList<const ScanMode *> ScannerModeManager::getOfferedModes(quint8 category, quint32 flags) const
{
    QList<const ScanMode *> list = getModes(category, flags);
    // The list holds pointers only, so taking one out leaves the stored mode alone.
    if (category != 255)
        list.removeIf([](const ScanMode *mode) { return mode->uuid == ControllerStartMode; });
    return list;
}

const ScanMode *ScannerModeManager::getMode(quint32 uuid) const
{
    // constFind adds nothing for an unknown uuid, and the pointer leads to the mode inside the
    // map, not to a copy.
    const auto it = m_modes.constFind(uuid);
    return it == m_modes.cend() ? nullptr : &it.value();
}

QString ScannerModeManager::uuidToModeName(quint32 uuid) const
{
    if (const ScanMode *mode = getMode(uuid))
        return mode->getNameLanguage(QString());
    return QStringLiteral("Unknown Mode(%1)").arg(uuid);
}

quint32 ScannerModeManager::getLastUuid() const
{
    // lastKey() must not be called on an empty map.
    return m_modes.isEmpty() ? 0 : m_modes.lastKey();
}

quint32 ScannerModeManager::addMode(const ScanMode &mode)
{
    // A uuid that the controller still holds for a removed mode is not
    // given again: the controller would merge the new mode into the old.
    const auto taken = [this](quint32 uuid) { return m_modes.contains(uuid) || m_controllerUuids.contains(uuid); };
    quint32 last = getLastUuid();
    // With 1 to 3 stored and 7 removed here but still at the controller, the new mode gets 8, not
    // 4.
    for (quint32 uuid : std::as_const(m_controllerUuids))
        last = std::max(last, uuid);
    // Unsigned arithmetic wraps: after 0xFFFFFFFF comes 0, which the next test uses as the sign
    // that the top is reached.
    quint32 n = last + 1;
    if (n == 0) {
        // Used up to 0xFFFFFFFF: the lowest free uuid above 0 (a mode under
        // uuid 0 would be skipped by the next load).
        for (n = 1; n != 0 && taken(n); ++n) {
        }
        // The search itself has wrapped round to 0, so every uuid is taken.
        if (n == 0)
            return 0;
    }
    // The uuid that the caller's mode carries is ignored, and the caller learns the new one only
    // from the result.
    ScanMode copy = mode;
    copy.uuid = n;
    m_modes.insert(n, copy);
    return n;
}

bool ScannerModeManager::setMode(const ScanMode &mode)
{
    // A mode with uuid 0, as createCopyMode and createNewMode return it, is not found here and has
    // to go through addMode first.
    const auto it = m_modes.find(mode.uuid);
    if (it == m_modes.end())
        return false;
    it->values = mode.values;
    return true;
}

bool ScannerModeManager::removeMode(quint32 uuid)
{
    // Only the map forgets the mode; its uuid stays in m_controllerUuids, from which the next save
    // sees what to remove at the controller.
    return m_modes.remove(uuid) > 0;
}

ScanMode ScannerModeManager::createCopyMode(quint32 uuid) const
{
    const ScanMode *stored = getMode(uuid);
    if (!stored)
        return ScanMode();
    ScanMode copy = *stored;
    copy.uuid = 0;
    // A changed "ModeName" makes setValue drop the translations, which would otherwise still show
    // the original's name for the copy.
    copy.setValue(NameKey, QStringLiteral("Copy of ") + stored->getNameLanguage(QString()));
    return copy;
}

ScanMode ScannerModeManager::createNewMode()
{
    ScanMode mode;
    // The metadata is fetched only while no group is known. If that fails, the loops below find
    // nothing and the mode comes back without values.
    if (getNumOfGroups() == 0)
        loadMetaData();
    for (const ParamGroup &group : std::as_const(m_groups))
        for (const ModeParam &param : group.second) {
            // The metadata's grey-value group has bounds and a type but no "Range" entry. It is
            // put in just before "Range_lo", because save() starts the range text at "Range" and
            // takes the next three entries.
            if (param.name == RangeLo)
                mode.setValue(RangeKey, QStringLiteral("AutoGrayRange"));
            mode.setValue(param.name, param.defaultValue);
        }
    return mode;
}

QTextCodec *ScannerModeManager::codecForModeName(const QString &key) const
{
    const char *name = key.endsWith(QLatin1String("_ja")) ? "Shift-JIS" : "ISO 8859-1";
    // codecForName returns null for a character set that Qt does not provide, hence the chain of
    // fallbacks.
    if (QTextCodec *codec = QTextCodec::codecForName(name))
        return codec;
    const char *const signature = "QTextCodec* ScannerModeManager::codecForModeName(const QString&) const";
    qWarning() << signature << "Codec was not found for " << key << ", using default (Latin1)";
    if (QTextCodec *codec = QTextCodec::codecForName("Latin1"))
        return codec;
    qDebug() << signature << "Codec fallback for Latin1 failed, trying last fallback";
    return QTextCodec::codecForLocale();
}

// --- the mode metadata ---------------------------------------------------------

bool ScannerModeManager::loadMetaData()
{
    DcpVroCommand *command = commandLayer(MetaDataWithoutCommand);
    if (!command)
        return false;
    QByteArray xml;
    const int res = command->getModeMetaData(xml);
    if (res != 0) {
        // A scanner without the file is told as such: its modes are scanned
        // as before, only the mode editor has nothing to show (it says so).
        qWarning().nospace() << "ScannerModeManager: the scanner gives no mode description (/opt/ONetMode.xml, result "
                             << res << "); the modes cannot be edited";
        return false;
    }
    // The answer may carry a zero byte after the document, which the XML parser would reject; the
    // text is cut there, or taken whole when there is none.
    const int end = xml.indexOf('\0');
    return loadMetaData(end < 0 ? xml : xml.left(end));
}

bool ScannerModeManager::loadMetaData(const QByteArray &xml)
{
    // The visitor only appends, so without this a second load would double the parameters. A
    // document that cannot be parsed therefore leaves both lists empty.
    m_groups.clear();
    m_visibleGroups.clear();
    MyVisitor visitor(m_groups, m_visibleGroups);
    return parseMetaData(xml, visitor);
}

bool ScannerModeManager::parseMetaData(const QByteArray &xml, IModeVisitor &visitor)
{
    // Starting again at 1 gives unnamed groups the same generated names, and so the same paths,
    // each time a document is parsed.
    m_unnamedGroupCount = 1;
    QDomDocument document;
    const bool ok = document.setContent(xml);
    if (!ok) {
        printCritical(SourceName, MetaDataNotXml, "ok", "parse of oNetMode failed");
        return false;
    }
    const QDomElement mode = document.documentElement();
    if (mode.tagName() != QLatin1String("mode"))
        return false;
    for (QDomElement e = mode.firstChildElement(QStringLiteral("paramDescription")); !e.isNull();
         e = e.nextSiblingElement(QStringLiteral("paramDescription")))
        doParamDesc(e, QStringLiteral("root"), visitor);
    return true;
}

bool ScannerModeManager::doParamDesc(const QDomElement &node, const QString &path, IModeVisitor &visitor)
{
    if (node.tagName() != QLatin1String("paramDescription"))
        return true;
    // The level's own parameters first, then its groups.
    for (QDomElement e = node.firstChildElement(QStringLiteral("param")); !e.isNull();
         e = e.nextSiblingElement(QStringLiteral("param"))) {
        ModeParam param;
        param.group = path;
        doParam(e, param);
        visitor.enterParameter(param);
    }
    // Nested groups lengthen the path: "Grey_value_range" inside "Operations" is reached as
    // "root.Operations.Grey_value_range", the text that enterParameter compares with.
    for (QDomElement g = node.firstChildElement(QStringLiteral("paramGroup")); !g.isNull();
         g = g.nextSiblingElement(QStringLiteral("paramGroup"))) {
        // The counter runs through the whole document, so two unnamed groups side by side become
        // "notnamedgroup1" and "notnamedgroup2" and do not fall together in addToGroup.
        QString name = g.attribute(QStringLiteral("name"));
        if (name.isEmpty())
            name = QStringLiteral("notnamedgroup%1").arg(m_unnamedGroupCount++);
        visitor.enterGroup(name);
        for (QDomElement d = g.firstChildElement(QStringLiteral("paramDescription")); !d.isNull();
             d = d.nextSiblingElement(QStringLiteral("paramDescription")))
            doParamDesc(d, path + QLatin1Char('.') + name, visitor);
        visitor.leaveGroup();
    }
    return true;
}

bool ScannerModeManager::doParam(const QDomElement &node, ModeParam &param)
{
    if (node.tagName() != QLatin1String("param"))
        return true;
    param.name = node.attribute(QStringLiteral("name"));
    // Only direct children are looked at, so a "value" inside a "valueSet" is not mistaken for the
    // parameter's own value.
    for (QDomElement e = node.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        const QString tag = e.tagName();
        if (tag == QLatin1String("type")) {
            param.type = e.text();
        } else if (tag == QLatin1String("defaultValue")) {
            param.defaultValue = e.text();
        } else if (tag == QLatin1String("value")) {
            param.value = e.text();
        } else if (tag == QLatin1String("visible")) {
            // Only the exact text "false" hides a parameter; an empty element or "False" leaves it
            // visible.
            param.visible = e.text() != QLatin1String("false");
        } else if (tag == QLatin1String("range")) {
            param.hasRange = true;
            // A missing or unreadable bound gives 0, as does one with a fraction, since toInt
            // takes whole numbers only.
            param.rangeMin = e.firstChildElement(QStringLiteral("min")).text().toInt(nullptr, 10);
            param.rangeMax = e.firstChildElement(QStringLiteral("max")).text().toInt(nullptr, 10);
        } else if (tag == QLatin1String("valueSet")) {
            for (QDomElement v = e.firstChildElement(QStringLiteral("value")); !v.isNull();
                 v = v.nextSiblingElement(QStringLiteral("value")))
                param.valueSet.append(qMakePair(v.text(), v.attribute(QStringLiteral("id"))));
        } else if (tag == QLatin1String("unit")) {
            param.unitValue = e.firstChildElement(QStringLiteral("unitValue")).text();
            const QDomElement set = e.firstChildElement(QStringLiteral("unitValueSet"));
            for (QDomElement v = set.firstChildElement(QStringLiteral("value")); !v.isNull();
                 v = v.nextSiblingElement(QStringLiteral("value")))
                param.unitValueSet.append(v.text());
        }
    }
    return true;
}

void ScannerModeManager::MyVisitor::enterParameter(const ModeParam &param)
{
    // Works on a copy, as the parameter belongs to the walk; the tests below keep reading the
    // unchanged original.
    ModeParam added = param;
    const bool bound = param.name == QLatin1String("lo") || param.name == QLatin1String("up");
    if (param.group == GreyValueRangeGroup && (bound || param.name == QLatin1String("htyp"))) {
        added.name = QStringLiteral("Range_") + param.name;
        // A default of "12.5" percent becomes "125000" ppm, and a range of 0 to 100 becomes 0 to
        // 1000000. The default is read as a floating-point number because it may have a fraction,
        // while the range bounds are already whole.
        if (bound && param.unitValue == QLatin1String("%")) {
            added.unitValue = QStringLiteral("ppm");
            const float ppm = float(param.defaultValue.toDouble() * double(PpmPerPercent));
            added.defaultValue = QString::number(roundHalfUp(ppm));
            if (param.hasRange) {
                added.rangeMin = percentToPpm(param.rangeMin);
                added.rangeMax = percentToPpm(param.rangeMax);
            }
        }
    }
    addToGroup(m_groups, added);
    // The visible list gets its own copy under the same group path. A group without visible
    // parameters is missing there, so an index into one list does not fit the other.
    if (added.visible)
        addToGroup(m_visibleGroups, added);
}

QList<ModeParam> ScannerModeManager::getParamsOfGroup(int index) const
{
    return index >= 0 && index < m_groups.size() ? m_groups.at(index).second : QList<ModeParam>();
}

QList<ModeParam> ScannerModeManager::getParamsOfVisibleGroup(int index) const
{
    return index >= 0 && index < m_visibleGroups.size() ? m_visibleGroups.at(index).second : QList<ModeParam>();
}

quint32 ScannerModeManager::modeNumber(const QString &text)
{
    bool ok = false;
    // Base 0 reads "0x1f" as 31 and "010" as 8. A negative text fails here and goes on to the
    // signed reading, where "-2147483647" gives 0x80000001.
    const quint32 value = text.toUInt(&ok, 0);
    if (ok)
        return value;
    const qint32 signedValue = text.toInt(&ok, 0);
    return ok ? quint32(signedValue) : 0;
}

QString ScannerModeManager::modeIdText(quint32 uuid)
{
    // modeNumber reads this text back to the same uuid: 26 becomes "0x1a" and 26 again.
    return QStringLiteral("0x") + QString::number(uuid, 16);
}

quint32 ScannerModeManager::modeFlags(const ScanMode &mode)
{
    for (const auto &entry : mode.values)
        if (entry.first == QLatin1String("ModeFlags"))
            return modeNumber(entry.second);
    return 0;
}
