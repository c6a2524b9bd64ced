/*
 * Pictures of one folder are shown in turn in a single graphics scene. screenInit settles the
 * folder, lists the files, shows the first picture and only then starts the timer. Taps and timer
 * events both end in nextImage, which shares m_position between them, so a tap moves the show on
 * without restarting the timer. A long press, an aborted hint or an empty folder leads to close.
 */
#include "diashow.h"

#include <QDebug>
#include <QDir>
#include <QGraphicsScene>
#include <QTimerEvent>

#include "diashowgraphicsview.h"
#include "propertydatabase.h"
#include "screenmanager.h"

REGISTER_SCREEN(DiaShow)

namespace {

const QString Message = QStringLiteral("MessageScreen");

} // namespace

DiaShow::DiaShow(QWidget *parent) : FullScreen(parent)
{
    setObjectName(QStringLiteral("DiaShow"));
    m_scene = new QGraphicsScene(this);
    m_view = new DiashowGraphicsView(centralArea);
    m_view->setObjectName(QStringLiteral("diashow_view"));
    m_view->setGeometry(centralArea->rect());
    connect(m_view, &DiashowGraphicsView::clicked, this, &DiaShow::nextImage);
    connect(m_view, &DiashowGraphicsView::exit, this, &DiaShow::close);
}

DiaShow::~DiaShow()
{
    setIntervalTime(0);
}

void DiaShow::setImagePath(const QString &folder)
{
    m_folder = folder;
    QDir dir(folder);
    m_files = dir.exists() ? dir.entryList({QStringLiteral("*.bmp"), QStringLiteral("*.png")}, QDir::Files,
                                           QDir::Name | QDir::IgnoreCase)
                           : QStringList();
    // The next call of nextImage starts with the first file of the new list, and so with the hint.
    m_position = 0;
}

void DiaShow::setIntervalTime(int seconds)
{
    // A running timer is stopped first; otherwise its id would be lost and two timers would
    // advance the show. An interval of 5 gives 5000 ms, while 0 or less leaves the show without a
    // timer.
    if (m_timerId != 0) {
        killTimer(m_timerId);
        m_timerId = 0;
    }
    if (seconds > 0)
        m_timerId = startTimer(seconds * 1000);
}

void DiaShow::nextImage()
{
    if (m_files.isEmpty()) {
        m_scene->addText(QStringLiteral("no images"));
        return;
    }
    // Position 0 marks the start of a cycle. With a single picture the position stays at 0, so
    // every advance counts as a new cycle and m_hintOpen alone holds back further hints.
    if (m_position == 0 && !m_hintOpen) {
        m_hintOpen = true;
        openScreen(Message, {{QStringLiteral("text"), tr("Zum Beenden Touchscheibe lange gedrueckt halten.")},
                             {QStringLiteral("importance"), 6},
                             {QStringLiteral("buttons"), QStringLiteral("ButtonAbort,ButtonOk")}});
    }
    // Folder and file name are simply joined, which is why the folder has to end in a slash.
    const QString path = m_folder + m_files.at(m_position);
    // After the last of three files, (2 + 1) % 3 leads back to 0. The empty list was handled
    // above, so the divisor is never zero.
    m_position = (m_position + 1) % m_files.size();

    m_scene->clear();
    if (m_picture.load(path)) {
        m_scene->addPixmap(m_picture);
    } else {
        m_scene->addText(QStringLiteral("failed to open image"));
        qDebug() << "DiaShow: image not found: " << path;
    }
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setScene(m_scene);
    m_view->resetTransform();
}

void DiaShow::close()
{
    setIntervalTime(0);
    closeScreen();
}

void DiaShow::screenInit(const QVariantMap &params)
{
    BaseScreen::screenInit(params);
    QString folder = params.value(QStringLiteral("path")).toString();
    if (folder.isEmpty()) {
        const GenericValueRecord setting = PropertyDatabase::getInstance()->find(QStringLiteral("gui/diashow"));
        folder = setting.id != -1 ? setting.value : QStringLiteral("./diashow/");
    }
    setImagePath(folder);
    // No timer is started for an empty folder; the show waits for the message to close, and
    // screenChildClosed then ends it.
    if (m_files.isEmpty()) {
        openScreen(Message, {{QStringLiteral("text"), tr("Keine Bilder vorhanden!")},
                             {QStringLiteral("importance"), 6},
                             {QStringLiteral("buttons"), QStringLiteral("ButtonOk")}});
        return;
    }
    bool ok = false;
    // Going through text accepts both a number and a string: "5" gives 5, while "abc" clears ok
    // and the interval becomes 0.
    const int interval = params.value(QStringLiteral("interval")).toString().toInt(&ok);
    nextImage();
    setIntervalTime(ok ? interval : 0);
}

void DiaShow::screenChildClosed(const QVariantMap &result)
{
    // Once the hint is gone, the next cycle may open a new one.
    m_hintOpen = false;
    if (m_files.isEmpty() || result.value(QStringLiteral("button")).toString() == QLatin1String("ButtonAbort"))
        close();
}

void DiaShow::timerEvent(QTimerEvent *)
{
    nextImage();
}
