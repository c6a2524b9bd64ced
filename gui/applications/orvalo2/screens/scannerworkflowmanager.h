// The workflows the home screen offers as buttons, read once at start-up
// from the settings group "Workflows":
//   "Workflows/Name_<n>"         registered screen name (empty: not offered)
//   "Workflows/Icon_<n>"         picture of the button at rest
//   "Workflows/IconPressed_<n>"  picture of the pressed button
//   "Workflows/Text_<n>"         text key of the button's label
// n (decimal, may be negative) orders the buttons. Event-loop thread only.
#pragma once

#include <QIcon>
#include <QObject>
#include <QString>
#include <QVector>

class PropertyDatabase;

class ScannerWorkflowManager : public QObject {
    Q_OBJECT

public:
    struct WorkflowDef {
        QString name;
        QIcon icon;
        QString text;
    };

    static ScannerWorkflowManager *getInstance();

    // Appends the configured workflows with a name, in ascending n; keys
    // of another form are ignored. Called once, by the start-up.
    bool loadWorkflows();
    const QVector<WorkflowDef> &getAllWorkflowDefs() const { return workflowDefs; }

protected:
    ScannerWorkflowManager();

private:
    QVector<WorkflowDef> workflowDefs;
    PropertyDatabase *database;

    static ScannerWorkflowManager *m_pInstance;
};
