// The tree of imaged objects: a head object whose children are object
// groups and whose leaves are numbered positions on a picture.
//
// Settings read (never written) from the property database:
//   "Objects/<field>_<n>"   object definition n (n a decimal integer, may be
//                           negative), fields Object, Name, Help,
//                           ExclusiveSelect, Type, ObjectImage, ObjectList
//                           (path of the XML image map, read at once into
//                           the definition's areas) and Default;
//   "ModeFilter/<any>"      "<number>:<ref>|<ref>..." mode flags per object;
//   "DefaultMode/<any>"     the same form: default scan mode uuid per object;
//   "ObjectEnable/<ref>"    1 on; 0 and -1 off (-1 also hides the switch from
//                           the object filter screen); a word reads as 0.
// A reference is an object id or a dotted sub-path of full paths.
//
// Objects are named by full paths, the dotted chain of ids from the head
// object down ("HEAD.UPPER.17"); ids and paths are upper-case. The image
// map: every "area" element below the document element, with the
// attributes href (child id or leaf number), coords, shape (rect, poly,
// button) and alt ("<label>,<picture off>|<picture on>").
//
// Malformed settings and missing or broken maps are skipped without a
// report. Event-loop thread only.
#pragma once

#include <QHash>
#include <QObject>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QVector>

#include <cstdint>

class PropertyDatabase;
class QIcon;

class ScannerObjectSelectionManager : public QObject {
public:
    // One "area" element of an image map.
    struct ObjectArea {
        enum Kind : int { KindNone = 0, KindRegion = 1, KindButton = 2 };

        QString href; // upper-case: a decimal number is a leaf, else a child id
        int areaKind = KindNone;
        QVector<QPoint> points; // the region's outline (kind 1 only)
        QString alt;

        // The label (the alt text before its first ",", the href when that
        // is empty) and the pictures behind the ",": the first for the off
        // state, the second, after "|", for the on state.
        void getTextAndIcon(QString &text, QIcon &icon) const;
    };

    // One object class.
    struct ObjectDef {
        enum Select : int { SelectAny = 0, SelectLeaf = 1, SelectNode = 2, SelectLeafAndNode = 3 };
        enum Type : int { TypeNone = 0, TypeTextList = 1, TypeIconList = 2, TypeGraphic = 3 };

        QString id; // upper-case
        QString name;
        QString help;
        int exclusiveSelect = SelectAny;
        int type = TypeNone;
        QString objectImage;
        QString objectList;
        QVector<ObjectArea> areas;
        QString defaultEntry;

        // The menu-bar areas (kind 2), in area order.
        QVector<const ObjectArea *> getButtons() const;
    };

    static ScannerObjectSelectionManager *getInstance();

    // Whether the id is a leaf: the whole text a decimal integer.
    static bool isLeaf(const QString &id);

    // Replaces the whole state: the head object (upper-cased), the
    // definitions, mode flags, default modes and disabled objects.
    bool loadObjects(const QString &head);
    // Appends the definitions of "Objects", in ascending number.
    bool loadObjects();
    void loadModeFlags();
    void loadDefaultModes();
    // Rebuilds the disabled objects from "ObjectEnable".
    void loadObjectFilter();
    // Appends one area per "area" element of the map; false when the file
    // cannot be read or is no well-formed XML.
    static bool loadObjectList(const QString &path, QVector<ObjectArea> &areas);

    const QString &getHeadObject() const { return m_headObject; }
    const QVector<ObjectDef> &objects() const { return m_objects; }
    // The first definition whose id is the last section of the id or path.
    const ObjectDef *getObject(const QString &idOrPath) const;

    // The full path of an id: a dotted argument as it is, else the first
    // path below the head object that ends with it, else the id itself.
    QString objectId2Full(const QString &id) const;
    // Depth-first search below the path for the id; empty when not found.
    QString objectId2FullRecursive(const QString &path, const QString &id) const;
    QStringList objectIds2Full(const QStringList &ids) const;
    static QStringList full2objectIds(const QStringList &paths);
    // The dotted sub-paths of the path: those ending with its last section,
    // longest first, then those ending one section earlier, and so on
    // (A.B.C gives A.B.C, B.C, C, A.B, B, A). The case is kept.
    static QStringList generateMatchList(const QString &path);

    // False when any sub-path of the argument is switched off.
    bool isEnabled(const QString &idOrPath) const;
    bool areAllEnabled(const QStringList &idsOrPaths) const;
    // The area that names the object in its parent's map; null when none.
    const ObjectArea *getArea(QString idOrPath) const;
    // The area's label, or the argument itself when no area names it.
    QString getObjectName(const QString &idOrPath) const;

    // The number of the first sub-path (in match-list order) the settings
    // name, 0 when none; the list forms give the first non-zero number of
    // the selected objects.
    uint32_t getModeFlags(const QString &fullPath) const;
    uint32_t getModeFlags(const QStringList &ids) const;
    uint32_t getDefaultModeUuid(const QString &fullPath) const;
    uint32_t getDefaultModeUuid(const QStringList &ids) const;

private:
    ScannerObjectSelectionManager();

    void loadReferences(const QString &group, QHash<QString, uint32_t> &map) const;
    static uint32_t firstMatch(const QHash<QString, uint32_t> &map, const QString &path);

    static ScannerObjectSelectionManager *m_pInstance;

    QString m_headObject;
    QVector<ObjectDef> m_objects;
    QHash<QString, uint32_t> m_modeFlags;
    QHash<QString, uint32_t> m_defaultModes;
    QStringList m_disabledObjects;
    PropertyDatabase *m_database;
};
