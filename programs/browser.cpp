// The program browser's model: the file list and the program list, where
// they come from, their paging and selection, and loading a listed program.
// UI thread only; the rows are reached only while the editor is open there.
#include "programs/browser.h"

#include "core/morvax.h"
#include "editor/panel_ids.h"
#include "platform/graphics/igraphics.h"
#include "platform/iplug/fx_files.h"
#include "platform/wdl/dirscan.h"
#include "programs/browser_row.h"
#include "programs/state.h"

#include <algorithm>
#include <cstdint>

namespace fx = iplug::fx;
using iplug::igraphics::IControl;
using iplug::igraphics::IGraphics;

namespace {

constexpr int kFileRows = 10;
constexpr int kProgramCells = 39;
// The program list pages within the 64 programs a bank holds.
constexpr int kProgramLimit = 64;
constexpr int kBankChunkSizeOffset = 156;

struct FactoryTitle {
    const char* path;
    const char* name;
    Properties::FactoryBank bank;
};
constexpr FactoryTitle kFactoryTitles[] = {
    {"factory.fxb", "Kavor-9 Factory Sounds", Properties::Kavor9Bank},
    {"brasswick.fxb", "Brasswick's Factory Sounds", Properties::BrasswickBank},
    {"solvane.fxb", "Solvane's Factory Sounds", Properties::SolvaneBank},
};

bool isProgramFile(const std::string& ext)
{
    return ext == ".fxp" || ext == ".FXP";
}

bool isBankFile(const std::string& ext)
{
    return ext == ".fxb" || ext == ".FXB";
}

// The editor's context while it is open and this is its thread, else none:
// the rows belong to the UI thread alone.
IGraphics* openEditorHere(const Morvax& m)
{
    const bool editorThread = m.onUIThread() && !(m.isProcessing() && m.onAudioThread());
    return editorThread && m.editorOpen() ? m.GetUI() : nullptr;
}

BrowserRow* rowWithTag(IGraphics* g, int tag)
{
    return g ? dynamic_cast<BrowserRow*>(g->GetControlWithTag(tag)) : nullptr;
}

void label(IGraphics* g, int tag, int index, const char* text)
{
    if (BrowserRow* row = rowWithTag(g, tag))
        row->setLabel(index, text);
}

// One page of a list on the rows from `firstTag`: each row its item from
// `start` on, or none past the list's end.
template <typename List, typename NameOf>
void labelPage(IGraphics* g, int firstTag, int rows, int start, const List& list, NameOf nameOf)
{
    if (!g)
        return;
    for (int r = 0; r < rows; ++r) {
        const int index = start + r;
        const bool listed = index >= 0 && index < int(list.size());
        label(g, firstTag + r, listed ? index : -1, listed ? nameOf(list[size_t(index)]) : "");
    }
}

void markDirty(IGraphics* g, int tag)
{
    if (IControl* c = g->GetControlWithTag(tag))
        c->SetDirty(false);
}

// Lists the initialised records among at most `count` records from `pos`.
// A record whose program state does not read whole ends the walk and is
// not listed: it would later be applied as part of a program.
void listRecords(const Morvax& m, const iplug::IByteChunk& records, int pos, int count,
                 std::vector<ProgramEntry>& list)
{
    fx::walkRecords(records, pos, count, [&](int, const fx::RecordHead& head, int at) {
        if (!head.initialised)
            return at;
        ProgramEntry entry;
        const int end = isNewVersion_1_0_0(records, at) ? m.putStateToPreset(records, &entry, at) : -1;
        if (end > 0)
            list.push_back(std::move(entry));
        return end;
    });
}

// The records of a bank file held in `file`: from its first record to the
// end of the bank's chunk as its header gives it, within the file. Empty for
// a file that is no bank of this plug-in.
iplug::IByteChunk bankRecords(const Morvax& m, iplug::IByteChunk& file)
{
    iplug::IByteChunk records;
    const int start = m.getStartPositionOfPresets(file);
    if (start <= 0)
        return records;
    const int64_t chunkEnd = fx::kBankHeader + int64_t(fx::bigEndianAt(file, kBankChunkSizeOffset));
    const int end = int(std::min<int64_t>(chunkEnd, file.Size()));
    if (end > start)
        records.PutBytes(file.GetData() + start, end - start);
    return records;
}

// A listed program applied to the current program as one whole program
// change: only a state that reads whole, and the audio thread sees none of
// it or all. The current program takes its name and keeps its number.
void applyListedProgram(Morvax& m, const iplug::IByteChunk& state, const char* name)
{
    if (m.stateEnd(state, 0) < 0)
        return;
    {
        const Morvax::Batch batch(m);
        if (m.UnserializeState(state, 0) < 0)
            return;
        m.ModifyCurrentPreset(name);
    }
    // The host hears of it as of any program change: every value may have
    // changed, and the current program's name has.
    m.InformHostOfPresetChange();
    m.pushValuesToUI();
}

} // namespace

namespace browser {

bool scanFolder(const char* folder, std::vector<std::string>& names)
{
    names.clear();
    WDL_DirScan scan;
    if (!folder || !*folder || scan.First(folder) != 0)
        return false;
    do
        names.push_back(scan.GetCurrentFN());
    while (scan.Next() == 0);
    return true;
}

// The platform's folder form of the save dialog: it writes the chosen
// folder, with "/" appended, into `folder`, and returns no name on cancel.
bool promptForFolder(IGraphics& ui, WDL_String& folder)
{
    WDL_String fileName("[file name is ignored]");
    ui.PromptForFile(fileName, folder, iplug::igraphics::EFileAction::Save, " ");
    return fileName.GetLength() > 0;
}

std::string extensionOf(const std::string& path)
{
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || path.find_first_of("/\\", dot) != std::string::npos)
        return {};
    return path.substr(dot);
}

std::string joinPath(const std::string& folder, const std::string& name)
{
    if (!folder.empty() && folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

} // namespace browser

// --- The lists ------------------------------------------------------------------

void Morvax::openFiles(bool prompt)
{
    if (prompt && editorOpen()) {
        WDL_String folder(programPath.Get());
        if (!browser::promptForFolder(*GetUI(), folder))
            return;
        programPath.Set(folder.Get());
    }
    programList.clear();
    fileList.clear();
    std::vector<std::string> names;
    browser::scanFolder(programPath.Get(), names);
    for (const std::string& name : names) {
        const std::string ext = browser::extensionOf(name);
        if (isProgramFile(ext) || isBankFile(ext))
            fileList.push_back(FileItem{browser::joinPath(programPath.str(), name), name, true, Properties::Kavor9Bank});
    }
    fileScroll = programScroll = 0;
    selectedFile = selectedProgram = -1;
    browserSource = ProgramFiles;
}

void Morvax::openFactoryPrograms()
{
    programList.clear();
    fileList.clear();
    for (const FactoryTitle& t : kFactoryTitles)
        fileList.push_back(FileItem{t.path, t.name, false, t.bank});
    fileScroll = programScroll = 0;
    selectedFile = selectedProgram = -1;
    browserSource = FactoryBanks;
}

// The names are copied under the program lock, so that no restore renames a
// record while it is read; each entry keeps its program's number.
void Morvax::loadInternalPrograms()
{
    programList.clear();
    const int current = GetCurrentPresetIdx();
    int currentEntry = -1;
    {
        const auto presets = holdPresets();
        for (int i = 0; i < NPresets(); ++i) {
            const iplug::IPreset* record = GetPreset(i);
            if (!record->mInitialized)
                continue;
            if (i == current)
                currentEntry = int(programList.size());
            ProgramEntry& entry = programList.emplace_back();
            entry.SetName(record->mName);
            entry.program = i;
        }
    }
    selectedFile = -1;
    selectedProgram = currentEntry;
    programScroll = currentEntry >= 0 ? kProgramCells * (currentEntry / kProgramCells) : 0;
    browserSource = InternalPrograms;
}

void Morvax::loadFactoryPrograms(Properties::FactoryBank bank)
{
    programList.clear();
    std::vector<unsigned char> blob;
    loadFactoryPresetBlob(blob, bank);
    iplug::IByteChunk file;
    file.PutBytes(blob.data(), int(blob.size()));
    listRecords(*this, bankRecords(*this, file), 0, fx::kBankRecords, programList);
    selectedProgram = -1;
    programScroll = 0;
    selectedFile = -1;
    browserSource = FactoryBanks;
}

// Read through the bounded read: a FIFO, a device, a folder or a file too
// large for its kind is refused without waiting and lists nothing.
void Morvax::loadFile(WDL_String& path)
{
    const std::string ext = browser::extensionOf(path.str());
    programList.clear();
    int expected = 0;
    if (isProgramFile(ext)) {
        iplug::IByteChunk record;
        if (!getChunkFromFXP(path.Get(), record))
            return;
        expected = 1;
        listRecords(*this, record, 0, expected, programList);
    } else if (isBankFile(ext)) {
        iplug::IByteChunk file;
        if (fx::readBankFile(path.Get(), file) != files::ReadResult::Read || getStartPositionOfPresets(file) <= 0)
            return;
        expected = fx::kBankRecords;
        listRecords(*this, bankRecords(*this, file), 0, expected, programList);
    } else {
        return;
    }
    if (int(programList.size()) != expected)
        programList.clear();
    selectedProgram = -1;
    browserSource = ProgramFiles;
}

// --- Labels, paging and selection ---------------------------------------------------

void Morvax::fillPrograms(int start)
{
    labelPage(openEditorHere(*this), kPanelProgramRow, kProgramCells, start, programList,
              [](const ProgramEntry& entry) { return entry.mName; });
}

void Morvax::fillFiles(int start)
{
    labelPage(openEditorHere(*this), kPanelFileRow, kFileRows, start, fileList,
              [](const FileItem& item) { return item.name.c_str(); });
}

void Morvax::updateBrowser()
{
    fillFiles(fileScroll);
    if (browserSource == InternalPrograms)
        loadInternalPrograms();
    fillPrograms(programScroll);
}

void Morvax::fillBrowser()
{
    const int source = browserSource;
    if (fileList.empty()) {
        openFiles(false);
        browserSource = source;
    }
    updateBrowser();
}

void Morvax::scrollItems(bool programs, bool back)
{
    if (!openEditorHere(*this))
        return;
    const int count = programs ? int(programList.size()) : int(fileList.size());
    if (programs ? count < kProgramCells + 1 : count <= kFileRows)
        return;
    const int page = programs ? kProgramCells : kFileRows;
    const int limit = programs ? kProgramLimit : count;
    int& scroll = programs ? programScroll : fileScroll;
    int next = scroll + (back ? -page : page);
    if (next >= limit)
        next -= page;
    scroll = std::max(next, 0);
    if (programs)
        fillPrograms(scroll);
    else
        fillFiles(scroll);
}

int Morvax::getStartItem(bool programs) const
{
    if (programs)
        return programList.empty() ? 0 : programScroll;
    return fileList.empty() ? 0 : fileScroll;
}

int Morvax::getSelectedItem(bool programs) const
{
    if (programs)
        return getSelectedProgram() >= 0 ? selectedProgram - programScroll : -1;
    const int onPage = selectedFile - fileScroll;
    return getSelectedFile() >= 0 && onPage >= 0 && onPage < int(fileList.size()) ? onPage : -1;
}

int Morvax::getSelectedFile() const
{
    return selectedFile >= 0 && selectedFile < int(fileList.size()) ? selectedFile : -1;
}

int Morvax::getSelectedProgram() const
{
    return selectedProgram >= 0 && selectedProgram < int(programList.size()) ? selectedProgram : -1;
}

void Morvax::selectFileItem(int row)
{
    IGraphics* g = openEditorHere(*this);
    if (fileList.empty() || !g)
        return;
    programScroll = 0;
    if (row >= 0 && row < kFileRows && fileScroll + row < int(fileList.size())) {
        // The row left is redrawn only when it is on this page.
        const int previousRow = getSelectedFile() - fileScroll;
        if (getSelectedFile() >= 0 && previousRow >= 0 && previousRow < kFileRows)
            markDirty(g, kPanelFileRow + previousRow);
        selectedFile = fileScroll + row;
        markDirty(g, kPanelFileRow + row);
        const FileItem item = fileList[size_t(selectedFile)];
        if (item.isFile) {
            WDL_String path(item.path.c_str());
            loadFile(path);
        } else {
            loadFactoryPrograms(item.bank);
        }
        fillPrograms(0);
    }
    updateUI();
}

void Morvax::selectProgramItem(int cell)
{
    if (!openEditorHere(*this))
        return;
    const int index = programScroll + cell;
    if (cell < 0 || cell >= kProgramCells || index < 0 || index >= int(programList.size())) {
        programScroll = 0;
        selectedProgram = -1;
        updateUI();
        return;
    }
    selectedProgram = index;
    // A copy: a program change relists the instrument's own programs.
    const ProgramEntry entry = programList[size_t(index)];
    if (browserSource != InternalPrograms) {
        applyListedProgram(*this, entry.mChunk, entry.mName);
    } else if (loadMode) {
        // The record is copied under the program lock, then applied.
        ProgramEntry record;
        {
            const auto presets = holdPresets();
            if (const iplug::IPreset* source = GetPreset(entry.program); source && source->mInitialized) {
                record.SetName(source->mName);
                record.mChunk.PutChunk(&source->mChunk);
            }
        }
        applyListedProgram(*this, record.mChunk, record.mName);
    } else {
        changePreset(entry.program);
    }
    updateUI();
}
