/*
 * Builds the tree of imaged objects from settings and XML image maps and answers questions about
 * it. loadObjects with a head object has to run first, as it fills the definitions, the mode
 * numbers and the disabled objects that the lookups use. Bare ids are expanded to full paths by a
 * search from the head object down. Modes and on/off states are then found by trying the sub-paths
 * of an object, so one entry for a group also covers the objects below it.
 */
#include "scannerobjectselectionmanager.h"

#include <QDomDocument>
#include <QFile>
#include <QIcon>
#include <QPixmap>

#include <algorithm>
#include <iterator>
#include <map>

#include "numberedkey.h"
#include "propertydatabase.h"
#include "scannerpath.h"

ScannerObjectSelectionManager *ScannerObjectSelectionManager::m_pInstance = nullptr;

namespace {

const QChar Dot(QLatin1Char('.'));

// A path of the settings, placed below SCANNER_ROOT when it is absolute.
QString realPath(const QString &path)
{
    return QString::fromStdString(scannerPath(path.toStdString()));
}

int decimalOrZero(const QString &text)
{
    bool ok = false;
    const int n = text.toInt(&ok, 10);
    return ok ? n : 0;
}

// Without a dot the whole text is the last section, so bare ids and full paths can be passed
// alike.
QString lastSection(const QString &path)
{
    return path.section(Dot, -1);
}

struct Word {
    const char *word;
    int value;
};

// The value of the word (compared in lower case) in the table, else the
// fallback.
template <size_t N> int valueOfWord(const QString &word, const Word (&table)[N], int fallback)
{
    // Only the searched word is lowered, so the words in the tables must be written in lower case
    // to be found.
    const QString w = word.toLower();
    for (const Word &entry : table)
        if (w == QLatin1String(entry.word))
            return entry.value;
    return fallback;
}

using Def = ScannerObjectSelectionManager::ObjectDef;
const Word SelectWords[] = {
    {"leaf", Def::SelectLeaf}, {"node", Def::SelectNode}, {"leafandnode", Def::SelectLeafAndNode}};
const Word TypeWords[] = {
    {"textlist", Def::TypeTextList}, {"iconlist", Def::TypeIconList}, {"graphic", Def::TypeGraphic}};

} // namespace

void ScannerObjectSelectionManager::ObjectArea::getTextAndIcon(QString &text, QIcon &icon) const
{
    icon = QIcon();
    // Splitting gives at least one part even for an empty alt, so at(0) is valid.
    // "Hand,a.png|b.png" gives the label "Hand", a.png for off and b.png for on; anything after a
    // second comma is ignored.
    const QStringList parts = alt.split(QLatin1Char(','));
    text = parts.at(0).isEmpty() ? href : parts.at(0);
    if (parts.size() < 2)
        return;
    const QStringList pictures = parts.at(1).split(QLatin1Char('|'));
    icon.addPixmap(QPixmap(realPath(pictures.at(0))), QIcon::Normal, QIcon::Off);
    if (pictures.size() > 1)
        icon.addPixmap(QPixmap(realPath(pictures.at(1))), QIcon::Normal, QIcon::On);
}

// The pointers lead into areas and hold only as long as that vector is not changed or destroyed.
QVector<const ScannerObjectSelectionManager::ObjectArea *> ScannerObjectSelectionManager::ObjectDef::getButtons() const
{
    QVector<const ObjectArea *> buttons;
    for (const ObjectArea &area : areas)
        if (area.areaKind == ObjectArea::KindButton)
            buttons.append(&area);
    return buttons;
}

bool ScannerObjectSelectionManager::isLeaf(const QString &id)
{
    bool ok = false;
    // "17" and "-3" are leaves; "17A" and an empty text are not.
    id.toLongLong(&ok, 10);
    return ok;
}

ScannerObjectSelectionManager::ScannerObjectSelectionManager() : m_database(PropertyDatabase::getInstance()) {}

// Created at the first call without a lock, which relies on the single thread that uses it.
ScannerObjectSelectionManager *ScannerObjectSelectionManager::getInstance()
{
    if (!m_pInstance)
        m_pInstance = new ScannerObjectSelectionManager;
    return m_pInstance;
}

bool ScannerObjectSelectionManager::loadObjects(const QString &head)
{
    // The loaders called below add to these containers, so entries of the former head object would
    // remain without the clearing. loadObjectFilter empties its own list.
    m_objects.clear();
    m_modeFlags.clear();
    m_defaultModes.clear();
    m_headObject = head.toUpper();
    const bool loaded = loadObjects();
    loadModeFlags();
    loadDefaultModes();
    loadObjectFilter();
    return loaded;
}

bool ScannerObjectSelectionManager::loadObjects()
{
    enum Field { Object, Name, Help, ExclusiveSelect, Type, ObjectImage, ObjectList, Default };
    static const std::pair<const char *, Field> fields[] = {{"Objects/Object", Object},
                                                            {"Objects/Name", Name},
                                                            {"Objects/Help", Help},
                                                            {"Objects/ExclusiveSelect", ExclusiveSelect},
                                                            {"Objects/Type", Type},
                                                            {"Objects/ObjectImage", ObjectImage},
                                                            {"Objects/ObjectList", ObjectList},
                                                            {"Objects/Default", Default}};

    // The fields of one object arrive as separate keys and are gathered under their number. The
    // map sorts by number, so the order of m_objects, in which getObject takes the first match,
    // does not depend on the order of the keys.
    std::map<int, ObjectDef> definitions;
    const QStringList keys = m_database->allKeys(QStringLiteral("Objects"));
    for (const QString &key : keys) {
        QString name;
        int n = 0;
        if (!splitNumberedKey(key, name, n))
            continue;
        const auto *field = std::find_if(std::begin(fields), std::end(fields),
                                         [&name](const auto &f) { return name == QLatin1String(f.first); });
        // Has to precede definitions[n], which creates the entry: an unknown field alone must not
        // produce an empty object.
        if (field == std::end(fields))
            continue;
        const QString value = m_database->find(key).value;
        ObjectDef &def = definitions[n];
        switch (field->second) {
        case Object:
            def.id = value.toUpper();
            break;
        case Name:
            def.name = value;
            break;
        case Help:
            def.help = value;
            break;
        case ExclusiveSelect:
            // An unknown word resets this field to SelectAny, unlike Type below, which keeps what
            // it had.
            def.exclusiveSelect = valueOfWord(value, SelectWords, Def::SelectAny);
            break;
        // Any other word keeps the type.
        case Type:
            def.type = valueOfWord(value, TypeWords, def.type);
            break;
        case ObjectImage:
            def.objectImage = value;
            break;
        case ObjectList:
            def.objectList = value;
            // When the map cannot be loaded the definition stays, with no areas and so without
            // children.
            loadObjectList(value, def.areas);
            break;
        case Default:
            def.defaultEntry = value;
            break;
        }
    }
    for (auto &entry : definitions)
        m_objects.append(std::move(entry.second));
    // Bad entries are skipped one by one, so the result is true whatever was found.
    return true;
}

bool ScannerObjectSelectionManager::loadObjectList(const QString &path, QVector<ObjectArea> &areas)
{
    QFile file(realPath(path));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QDomDocument document;
    if (!document.setContent(file.readAll()))
        return false;
    const QDomNodeList elements = document.documentElement().elementsByTagName(QStringLiteral("area"));
    for (int i = 0; i < elements.size(); ++i) {
        const QDomElement element = elements.at(i).toElement();
        ObjectArea area;
        area.href = element.attribute(QStringLiteral("href")).toUpper();
        const QStringList coords = element.attribute(QStringLiteral("coords")).split(QLatin1Char(','));
        QVector<QPoint> points;
        // Takes the numbers in pairs: "10,20,30,40" gives two points, while the odd last number of
        // "10,20,30" is dropped. A part that is no number counts as 0.
        for (int j = 0; j + 1 < coords.size(); j += 2)
            points.append(QPoint(decimalOrZero(coords.at(j)), decimalOrZero(coords.at(j + 1))));
        const QString shape = element.attribute(QStringLiteral("shape")).toLower();
        if (shape == QLatin1String("rect")) {
            area.areaKind = ObjectArea::KindRegion;
            // Two opposite corners become a four-point outline, so that rectangles and polygons
            // have the same form: (10,20) and (30,40) give (10,20), (30,20), (30,40), (10,40).
            // With another number of points the area stays a region without an outline.
            if (points.size() == 2) {
                const QPoint a = points.at(0), b = points.at(1);
                area.points = {a, QPoint(b.x(), a.y()), b, QPoint(a.x(), b.y())};
            }
        } else if (shape == QLatin1String("poly")) {
            area.areaKind = ObjectArea::KindRegion;
            area.points = points;
        } else if (shape == QLatin1String("button")) {
            area.areaKind = ObjectArea::KindButton;
        }
        area.alt = element.attribute(QStringLiteral("alt"));
        // An area of another shape is kept too, with KindNone, because getArea and the path search
        // go by href alone.
        areas.append(area);
    }
    return true;
}

void ScannerObjectSelectionManager::loadReferences(const QString &group, QHash<QString, uint32_t> &map) const
{
    const QStringList keys = m_database->allKeys(group);
    for (const QString &key : keys) {
        // The upper case makes the references comparable with paths. "5:HAND|LEG.3" stores 5 under
        // both "HAND" and "LEG.3"; a value without exactly one colon is skipped.
        const QStringList parts = m_database->find(key).value.toUpper().split(QLatin1Char(':'));
        if (parts.size() != 2)
            continue;
        bool ok = false;
        uint32_t number = parts.at(0).toUInt(&ok, 0);
        // A negative number fails as unsigned and is read again as signed, keeping its bits: "-1"
        // is stored as 4294967295. Base 0 lets the prefix choose the base, so "010" is 8.
        if (!ok)
            number = uint32_t(parts.at(0).toInt(&ok, 0));
        if (!ok)
            continue;
        // A reference that occurs again replaces the number stored before.
        for (const QString &ref : parts.at(1).split(QLatin1Char('|')))
            map.insert(ref, number);
    }
}

// Adds to the map without clearing it, so called on its own it keeps references that the settings
// no longer hold.
void ScannerObjectSelectionManager::loadModeFlags()
{
    loadReferences(QStringLiteral("ModeFilter"), m_modeFlags);
}

void ScannerObjectSelectionManager::loadDefaultModes()
{
    loadReferences(QStringLiteral("DefaultMode"), m_defaultModes);
}

void ScannerObjectSelectionManager::loadObjectFilter()
{
    // Cleared here because the filter screen calls this on its own, after the switches were
    // changed.
    m_disabledObjects.clear();
    const QStringList keys = m_database->allKeys(QStringLiteral("ObjectEnable"));
    for (const QString &key : keys) {
        const int value = decimalOrZero(m_database->find(key).value);
        if (value == 0 || value == -1)
            m_disabledObjects.append(key.section(QLatin1Char('/'), -1).toUpper());
    }
}

// The pointer leads into m_objects and must not be kept across a new loadObjects.
const ScannerObjectSelectionManager::ObjectDef *ScannerObjectSelectionManager::getObject(const QString &idOrPath) const
{
    const QString id = lastSection(idOrPath).toUpper();
    for (const ObjectDef &def : m_objects)
        if (def.id == id)
            return &def;
    return nullptr;
}

QString ScannerObjectSelectionManager::objectId2Full(const QString &id) const
{
    const QString upper = id.toUpper();
    if (upper.contains(Dot))
        return upper;
    // An id that is not found comes back in upper case, so the result alone does not tell whether
    // the search succeeded.
    const QString found = objectId2FullRecursive(m_headObject, upper);
    return found.isEmpty() ? upper : found;
}

// Searching "17" from "HEAD" passes the child UPPER, goes on with "HEAD.UPPER" and, when that
// object has a leaf 17, returns "HEAD.UPPER.17". The order of the areas decides between several
// places of the same id.
QString ScannerObjectSelectionManager::objectId2FullRecursive(const QString &path, const QString &id) const
{
    if (id.contains(Dot) || path.isEmpty())
        return id;
    const ObjectDef *def = getObject(path);
    // A child without a definition ends this branch only; the empty result makes the caller go on
    // with its next area.
    if (!def)
        return QString();
    if (def->id == id)
        return path;
    const QStringList sections = path.split(Dot);
    for (const ObjectArea &area : def->areas) {
        if (isLeaf(area.href)) {
            if (area.href == id)
                return path + Dot + area.href;
            continue;
        }
        // A map that names an object of the path again would loop.
        if (sections.contains(area.href))
            continue;
        const QString found = objectId2FullRecursive(path + Dot + area.href, id);
        if (!found.isEmpty())
            return found;
    }
    return QString();
}

QStringList ScannerObjectSelectionManager::objectIds2Full(const QStringList &ids) const
{
    QStringList paths;
    for (const QString &id : ids)
        paths.append(objectId2Full(id));
    return paths;
}

QStringList ScannerObjectSelectionManager::full2objectIds(const QStringList &paths)
{
    QStringList ids;
    for (const QString &path : paths)
        ids.append(lastSection(path).toUpper());
    return ids;
}

QStringList ScannerObjectSelectionManager::generateMatchList(const QString &path)
{
    const QStringList sections = path.split(Dot);
    QStringList list;
    // The end moves back slowly and the start moves forward quickly, so the entries closest to the
    // object come first, which firstMatch depends on. n sections give n(n+1)/2 entries, 6 for
    // three.
    for (int e = int(sections.size()) - 1; e >= 0; --e)
        for (int s = 0; s <= e; ++s)
            list.append(sections.mid(s, e - s + 1).join(Dot));
    return list;
}

bool ScannerObjectSelectionManager::isEnabled(const QString &idOrPath) const
{
    // With "UPPER" disabled, "HEAD.UPPER.17" is off because "UPPER" is one of its sub-paths. The
    // argument is not expanded: a bare "17" is compared with "17" alone.
    const QStringList matches = generateMatchList(idOrPath.toUpper());
    for (const QString &match : matches)
        if (m_disabledObjects.contains(match))
            return false;
    return true;
}

// An empty list counts as enabled.
bool ScannerObjectSelectionManager::areAllEnabled(const QStringList &idsOrPaths) const
{
    for (const QString &item : idsOrPaths)
        if (!isEnabled(item))
            return false;
    return true;
}

const ScannerObjectSelectionManager::ObjectArea *ScannerObjectSelectionManager::getArea(QString idOrPath) const
{
    const QString last = lastSection(idOrPath);
    // The section before the last names the parent, UPPER in "HEAD.UPPER.17". For a bare "17" it
    // is empty, and the parent is taken from the full path found by the search instead. The head
    // object has no parent and gives null.
    QString parent = idOrPath.section(Dot, -2, -2);
    const ObjectDef *def = parent.isEmpty() ? nullptr : getObject(parent);
    if (!def) {
        parent = objectId2Full(last).section(Dot, -2, -2);
        def = parent.isEmpty() ? nullptr : getObject(parent);
    }
    if (!def)
        return nullptr;
    // The comparison is case-sensitive and href is upper-case, so the argument has to be
    // upper-case, as getObjectName makes it.
    for (const ObjectArea &area : def->areas)
        if (area.href == last)
            return &area;
    return nullptr;
}

QString ScannerObjectSelectionManager::getObjectName(const QString &idOrPath) const
{
    const ObjectArea *area = getArea(idOrPath.toUpper());
    if (!area)
        return idOrPath;
    QString text;
    QIcon icon;
    area->getTextAndIcon(text, icon);
    return text;
}

uint32_t ScannerObjectSelectionManager::firstMatch(const QHash<QString, uint32_t> &map, const QString &path)
{
    const QStringList matches = generateMatchList(path);
    for (const QString &match : matches) {
        const auto it = map.constFind(match);
        // An entry of 0 ends the search as well, so "0:UPPER.17" exempts that leaf from "5:UPPER".
        // The path must be upper-case like the stored references.
        if (it != map.constEnd())
            return it.value();
    }
    return 0;
}

uint32_t ScannerObjectSelectionManager::getModeFlags(const QString &fullPath) const
{
    return firstMatch(m_modeFlags, fullPath);
}

uint32_t ScannerObjectSelectionManager::getDefaultModeUuid(const QString &fullPath) const
{
    return firstMatch(m_defaultModes, fullPath);
}

uint32_t ScannerObjectSelectionManager::getModeFlags(const QStringList &ids) const
{
    // The ids are expanded first so that entries for their parent groups apply. An object with 0
    // is passed over, and the first one with flags decides for the whole selection.
    for (const QString &path : objectIds2Full(ids))
        if (const uint32_t flags = getModeFlags(path))
            return flags;
    return 0;
}

uint32_t ScannerObjectSelectionManager::getDefaultModeUuid(const QStringList &ids) const
{
    // As with the flags, the order of the selection decides when its objects have different
    // default modes.
    for (const QString &path : objectIds2Full(ids))
        if (const uint32_t uuid = getDefaultModeUuid(path))
            return uuid;
    return 0;
}
