// The slide show "DiaShow": the BMP and PNG pictures of one folder, one
// after the other, at their own pixel size, on a full screen.
// Parameters:
//   "path"      the folder, ending in "/"; empty or absent: the property
//               "gui/diashow", else "./diashow/",
//   "interval"  seconds between automatic advances; absent, not a number
//               or not above 0: the show advances on taps only.
// A tap advances, a press held for two seconds ends the show. Each cycle
// starts with a hint (message screen) whose "ButtonAbort" ends the show; no
// second hint opens while one is still open. A folder without pictures
// gives the message "Keine Bilder vorhanden!", and the show closes with it.
// The show returns an empty result and writes nothing.
//
// Texts in the translation context "DiaShow". Event-loop thread only.
#pragma once

#include <QPixmap>
#include <QStringList>

#include "fullscreen.h"

class DiashowGraphicsView;
class QGraphicsScene;

class DiaShow : public FullScreen {
    Q_OBJECT

public:
    explicit DiaShow(QWidget *parent = nullptr);
    ~DiaShow() override;

    void screenInit(const QVariantMap &params) override;
    void screenChildClosed(const QVariantMap &result) override;

    void setImagePath(const QString &folder);
    void setIntervalTime(int seconds);

    const QStringList &files() const { return m_files; }
    int position() const { return m_position; }
    int timerId() const { return m_timerId; }
    DiashowGraphicsView *view() const { return m_view; }
    QGraphicsScene *scene() const { return m_scene; }

public slots:
    void nextImage();
    void close();

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    QString m_folder;
    QStringList m_files;
    int m_position = 0;
    int m_timerId = 0;
    bool m_hintOpen = false;
    QGraphicsScene *m_scene = nullptr;
    QPixmap m_picture;
    DiashowGraphicsView *m_view = nullptr;
};
