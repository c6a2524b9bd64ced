// The form of a paged scroller: a raised frame filling the scroller, with
// the frameless list whose rows are the pages.
#pragma once

#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QListWidget>
#include <QMetaObject>
#include <QSizePolicy>
#include <QWidget>

// Builds the inside of a scroller: two nested layouts without margins or spacing stretch the frame
// over the scroller and the list over the frame. setupUi has to run before the pointers are used;
// they start as null, and the scroller owns the objects through the parent chain. Names come
// before the connecting step at the end, which works by them.
class Ui_PageScroller {
public:
    QHBoxLayout *horizontalLayout = nullptr;
    QFrame *frame = nullptr;
    QHBoxLayout *horizontalLayout_2 = nullptr;
    QListWidget *listWidget = nullptr;

    void setupUi(QWidget *scroller)
    {
        if (scroller->objectName().isEmpty())
            scroller->setObjectName(QStringLiteral("PageScroller"));
        scroller->resize(277, 194);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        // Beside neighbours in a horizontal layout, the scroller claims width with a weight of 3,
        // unless that layout sets its own stretch factors.
        policy.setHorizontalStretch(3);
        policy.setVerticalStretch(0);
        policy.setHeightForWidth(scroller->sizePolicy().hasHeightForWidth());
        scroller->setSizePolicy(policy);
        scroller->setStyleSheet(QString());
        horizontalLayout = new QHBoxLayout(scroller);
        horizontalLayout->setSpacing(0);
        horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
        horizontalLayout->setContentsMargins(0, 0, 0, 0);
        frame = new QFrame(scroller);
        frame->setObjectName(QStringLiteral("frame"));
        frame->setEnabled(true);
        frame->setStyleSheet(QString());
        frame->setFrameShape(QFrame::StyledPanel);
        frame->setFrameShadow(QFrame::Raised);
        horizontalLayout_2 = new QHBoxLayout(frame);
        horizontalLayout_2->setSpacing(0);
        horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
        horizontalLayout_2->setContentsMargins(0, 0, 0, 0);
        listWidget = new QListWidget(frame);
        listWidget->setObjectName(QStringLiteral("listWidget"));
        listWidget->setStyleSheet(QString());
        // The surrounding frame already draws the border; a second one would take room from the
        // pages.
        listWidget->setFrameShape(QFrame::NoFrame);
        horizontalLayout_2->addWidget(listWidget);
        horizontalLayout->addWidget(frame);
        retranslateUi(scroller);
        // Runs last because it looks up children by object name: a slot of the scroller named
        // on_listWidget_ plus a signal is connected only if the list already exists and is named.
        QMetaObject::connectSlotsByName(scroller);
    }

    void retranslateUi(QWidget *scroller)
    {
        scroller->setWindowTitle(QCoreApplication::translate("PageScroller", "Form"));
    }
};
