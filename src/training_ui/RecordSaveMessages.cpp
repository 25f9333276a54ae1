#include "training_ui/RecordSaveMessages.h"

#include "platform/App.h"
#include "platform/CommonDialogs.h"
#include "training/TotalTrainingRecord.h"

void InstallRecordSaveMessages() {
    CTotalTrainingRecord::SetFailureHandler([](const std::string& message) {
        // Shown from the event loop, not inside the save: a step of auto-play or the order's
        // handler finishes first, and the box stands over whatever is active then.
        platform::PostTask([message] {
            CWnd* active = CWnd::GetActiveWindow();
            ::MessageBox(active ? active->m_hWnd : nullptr, message.c_str(), "提示",
                         MB_OK | MB_ICONWARNING);
        });
    });
}
