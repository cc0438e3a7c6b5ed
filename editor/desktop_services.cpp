#include "editor/desktop_services.h"

#include "platform/dialogs/file_prompt.h"
#include "platform/dialogs/helper_file_dialog.h"
#include "platform/graphics/igraphics.h"
#include "platform/graphics/popup_file_dialog.h"
#include "platform/services/open_url.h"

#include <memory>

using namespace iplug::igraphics;

namespace {

// The prompt asks before replacing a file in the editor's own box. The
// desktop's helper is looked for at the first dialog, not at every opening.
class DesktopPrompt : public MessageBoxPresenter {
public:
    explicit DesktopPrompt(IGraphics& g) : g(g) {}

    void prompt(WDL_String& fileName, WDL_String& folder, EFileAction action, const char* extension)
    {
        if (!filePrompt) {
            helper = HelperFileDialog::forDesktop([this] { return g.WindowIsOpen(); });
            std::vector<FileDialogBackend*> backends;
            if (helper)
                backends.push_back(helper.get());
            // Our own dialog when the desktop has no helper (or it fails to start).
            if (WindowPopups* popups = g.GetWindowPopups()) {
                ownDialog = std::make_unique<PopupFileDialog>(*popups);
                backends.push_back(ownDialog.get());
            }
            filePrompt = std::make_unique<FilePrompt>(std::move(backends), *this);
        }
        filePrompt->PromptForFile(fileName, folder, action, extension);
    }

    int ShowMessageBox(const char* text, const char* caption, int type) override
    {
        return g.ShowMessageBox(text, caption, type);
    }

private:
    IGraphics& g;
    std::unique_ptr<HelperFileDialog> helper;
    std::unique_ptr<PopupFileDialog> ownDialog;
    std::unique_ptr<FilePrompt> filePrompt;
};

} // namespace

void connectDesktopServices(IGraphics& g)
{
    // The context owns the presenters, so the prompt never outlives it.
    auto desktop = std::make_shared<DesktopPrompt>(g);
    g.setFilePromptPresenter(
        [desktop](WDL_String& fileName, WDL_String& folder, EFileAction action, const char* extension) {
            desktop->prompt(fileName, folder, action, extension);
        });
    g.setUrlOpener([](const char* url) { return iplug::UrlOpener().OpenURL(url); });
}
