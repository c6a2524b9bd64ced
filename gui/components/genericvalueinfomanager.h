// The property meta-information: how each key is labelled, shown, bounded
// and validated, read once at start-up from the JSON file named by
// "config/propinfo" (member "infos": one entry per key, or per family of
// numbered keys under a template key that ends in "#").
//
// The map is filled by init() in the event-loop thread before any connector
// runs and only read afterwards (the property database asks it for every key
// it inserts), so readers need no lock.
#pragma once

#include <optional>

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include "genericvaluerecord.h"

class GenericValueInfoManager : public QObject {
    Q_OBJECT

public:
    // The singleton, created by the first call and never destroyed.
    static GenericValueInfoManager *getInstance();

    // Reads the file (through the include preprocessor) and adds its
    // entries; an entry replaces an earlier one of the same key wholly.
    void init(const QString &path);

    // The record that describes a key: its own entry, else the template of a
    // key that ends in a decimal number (the number's run replaced by "#"),
    // with every "#" of the label replaced by the number. None when neither
    // is described.
    std::optional<GenericValueRecord> getDefaultRecord(const QString &key) const;

    // The records of those keys that have one, in the keys' order.
    QList<GenericValueRecord> getKeyInfos(const QStringList &keys) const;
    // getKeyInfos of the property database's keys of each group, joined.
    QList<GenericValueRecord> getGroupInfos(const QStringList &groups) const;

    // The record an entry object of the file describes, and its key.
    static GenericValueRecord recordFromEntry(const QVariantMap &entry, QString *key);

private:
    GenericValueInfoManager();

    QMap<QString, GenericValueRecord> m_infos;

    static GenericValueInfoManager *m_pInstance;
};
