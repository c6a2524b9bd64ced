// Test stand-ins for the scan preview screen: a host screen that builds
// the slot status display from its parameters as the scan screens do, and
// a scripted source of preview lines behind the preview's data request.
#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QList>
#include <QTimerEvent>
#include <QVariantMap>

#include "basescreen.h"
#include "isingleslot.h"
#include "propertydatabase.h"
#include "scanpreview.h"
#include "screengeometrymanager.h"
#include "slotanimation.h"
#include "slotinformation.h"

// The controller's side of the preview: lines wait in a queue and each
// request takes one reply of the script (Lines when the script has run
// out). Lines hands out the oldest waiting lines, whole lines only, never
// more than the buffer holds; Pause hands out nothing; Fail is a failed
// read; Raw hands out the next raw chunk as it is.
class ScriptedPreviewSource {
public:
    enum Reply { Lines, Pause, Fail, Raw };

    explicit ScriptedPreviewSource(int lineWidth) : m_lineWidth(lineWidth) {}

    void addLine(const QByteArray &line) { m_lines.append(line); }
    void addRaw(const QByteArray &bytes) { m_raw.append(bytes); }
    void script(const QList<Reply> &replies) { m_script += replies; }
    int waitingLines() const { return m_lines.size(); }
    int requests() const { return m_requests; }
    // The buffer's size at the last request.
    int lastBufferSize() const { return m_lastBufferSize; }

    void read(QByteArray &buffer)
    {
        ++m_requests;
        m_lastBufferSize = int(buffer.size());
        const Reply reply = m_script.isEmpty() ? Lines : m_script.takeFirst();
        if (reply == Raw && !m_raw.isEmpty()) {
            const QByteArray chunk = m_raw.takeFirst().left(buffer.size());
            buffer.replace(0, chunk.size(), chunk);
            buffer.resize(chunk.size());
            return;
        }
        if (reply != Lines || m_lineWidth <= 0) {
            buffer.resize(0);
            return;
        }
        const int room = int(buffer.size() / m_lineWidth);
        int count = 0;
        while (count < room && !m_lines.isEmpty()) {
            const QByteArray line = m_lines.takeFirst().leftJustified(m_lineWidth, '\0', true);
            buffer.replace(qsizetype(count) * m_lineWidth, m_lineWidth, line);
            ++count;
        }
        buffer.resize(qsizetype(count) * m_lineWidth);
    }

private:
    int m_lineWidth;
    QList<QByteArray> m_lines;
    QList<QByteArray> m_raw;
    QList<Reply> m_script;
    int m_requests = 0;
    int m_lastBufferSize = -1;
};

// The scan preview screen as far as it builds the slot status display:
// "numSlots" LEDs (reversed when the screen is rotated by 90 degrees),
// centred at the design height 77; with "scanning" one preview fed by the
// source, else one wide animation ("singleAnimationWidget") or one narrow
// animation per slot. It passes the text of "SlotLeds" on at the start and
// at every change of the property.
class PreviewHostScreen : public BaseScreen {
public:
    explicit PreviewHostScreen(ScriptedPreviewSource *source) : BaseScreen(nullptr), m_source(source) {}

    void screenInit(const QVariantMap &params) override
    {
        BaseScreen::screenInit(params);
        const int slotCount = params.value(QStringLiteral("numSlots")).toInt();
        m_display = new SlotInformation(this, slotCount, geometryManager->screenRotation() == 90);
        m_display->move((width() - m_display->width()) / 2, geometryManager->scaleY(77));
        if (params.value(QStringLiteral("scanning")).toBool()) {
            m_preview = new ScanPreview(nullptr);
            m_display->addAnimation(m_preview);
            connect(m_preview, &ScanPreview::updatePreviewData, this, &PreviewHostScreen::refreshPreviewData);
        } else if (params.value(QStringLiteral("singleAnimationWidget")).toBool()) {
            m_display->addAnimation(new SlotAnimation(nullptr, 1));
        } else {
            for (int i = 0; i < slotCount; ++i)
                m_display->addAnimation(new SlotAnimation(nullptr, 0));
        }
        PropertyDatabase *db = PropertyDatabase::getInstance();
        m_display->setSlotState(db->find(QStringLiteral("SlotLeds")).value);
        connect(db, &PropertyDatabase::changed, this, [this, db](int id) {
            if (id == db->id(QStringLiteral("SlotLeds")))
                m_display->setSlotState(db->find(id).value);
        });
    }

    SlotInformation *display() const { return m_display; }
    ScanPreview *preview() const { return m_preview; }

    // Stops the display's own 200 ms timer, so that only tick() drives it
    // (a test that paints may take longer than a tick).
    void stopDisplayTimer() { m_display->killTimer(m_display->tickTimerId()); }

    // One tick of the display's timer.
    void tick()
    {
        QTimerEvent event(m_display->tickTimerId());
        QCoreApplication::sendEvent(m_display, &event);
    }

    // The screen's answer to the preview's request, within the emission.
    void refreshPreviewData(QByteArray &buffer)
    {
        if (m_source)
            m_source->read(buffer);
        else
            buffer.resize(0);
    }

private:
    ScriptedPreviewSource *m_source = nullptr;
    SlotInformation *m_display = nullptr;
    ScanPreview *m_preview = nullptr;
};

// Sets "SlotLeds" in the property database (made on first use) and lets the
// change reach the observers.
inline void setSlotLeds(const QString &text)
{
    PropertyDatabase *db = PropertyDatabase::getInstance();
    const QString key = QStringLiteral("SlotLeds");
    if (db->id(key) < 0) {
        GenericValueRecord record(text, ZQUi::Textstring, ZQUi::Changeable, ZQUi::VisibleToAll);
        db->insert(key, record);
    } else {
        db->update(db->find(key), text);
    }
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}
