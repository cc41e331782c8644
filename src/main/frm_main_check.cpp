#include "main/frm_main.h"

#include "state/failure_text.h"
#include "store/background.h"
#include "store/integrity_check.h"

#include <QApplication>
#include <QTimer>

// The whole-file check that start-up leaves to a worker thread once the window shows.

void FrmMain::startFileCheck(std::function<void()> beforeRead) {
    if (m_fileCheck)
        return;
    m_fileCheck =
        std::make_unique<store::IntegrityCheck>(m_inventory.database(), std::move(beforeRead));
    store::whenFinished(m_fileCheck->outcome(), this, [this] { reportFileCheck(); });
}

bool FrmMain::fileCheckFailed() const {
    if (!m_fileCheck || !m_fileCheck->finished())
        return false;
    const store::Status& s = m_fileCheck->result();
    return !s.ok() && s.cause() != store::Status::Cause::Cancelled;
}

void FrmMain::reportFileCheck() {
    // Not over a question that waits for its answer, nor over another box.
    if (m_actionDepth > 0 || QApplication::activeModalWidget()) {
        QTimer::singleShot(200, this, [this] { reportFileCheck(); });
        return;
    }
    settleFileCheck();
}

void FrmMain::settleFileCheck() {
    if (m_fileCheckReported || !fileCheckFailed())
        return;
    m_fileCheckReported = true;
    // As start-up said it when it read the file whole before showing the window.
    info(state::storeFileText(QStringLiteral("데이터 파일을 사용할 수 없습니다."),
                              m_inventory.database().path(), m_fileCheck->result()) +
         state::endingNote());
    emit storeUnusable();
}
