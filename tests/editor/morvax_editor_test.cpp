/*
 * Drives the editor through its fixture: opening and closing it, switching views, resizing, and
 * passing values between the plug-in and its controls. Choices such as altView and editorScale
 * live in the plug-in and survive closing, while controls and the live draw scale belong to the
 * open editor. Changes made while it is closed therefore have to show at the next opening. The
 * skinned tests call useSkin() before open() and then read drawn pixels back to tell which bitmap
 * and frame appeared.
 */
#include "editor/panel_ids.h"
#include "editor/morvax.editor.h"
#include "platform/graphics/ibknob_control.h"
#include "support/editor_fixture.h"

namespace {

// A control of either view under a tag, to watch the view switch hide it.
struct Marker : IControl {
    // The rectangle is arbitrary, as these markers are found by tag. A negative param stands for a
    // panel element.
    explicit Marker(int param) : IControl(IRECT(0, 0, 10, 10), param) {}
    void Draw(IGraphics&) override {}
};

} // namespace

TEST_F(EditorTest, OpensAtTheLayoutSizeAtTheInstrumentsScale)
{
    struct Case {
        float editorScale;
        Size window;
    };
    // The scale is limited to 0.25 to 2: 0.5 gives 2064 * 0.5 = 1032, 0.1 is raised to 0.25 and
    // gives 516, and 3.0 is lowered to 2 and gives 4128.
    for (const Case& c : {Case{0.5f, {1032, 588}}, {0.1f, {516, 294}}, {3.0f, {4128, 2352}}}) {
        plug->editorScale = c.editorScale;
        int w = 0, h = 0;
        // The host may ask for the size before a window exists, and the answer has to match the
        // window opened afterwards.
        plug->GetEditorHost()->editorPixelSize(w, h);
        EXPECT_EQ(Size(w, h), c.window) << c.editorScale << " before opening";
        IGraphics* g = open();
        ASSERT_NE(g, nullptr);
        // Width and height stay in layout units; only the window size follows the scale.
        EXPECT_EQ(g->Width(), 2064);
        EXPECT_EQ(g->Height(), 1176);
        EXPECT_EQ(window.resizes.back(), c.window) << c.editorScale;
        EXPECT_TRUE(g->MouseOverEnabled());
        EXPECT_FALSE(g->TooltipsEnabled());
        close();
        EXPECT_EQ(plug->GetUI(), nullptr);
    }
    EXPECT_EQ(plug->config().plugMinWidth, 516);
    EXPECT_EQ(plug->config().plugMinHeight, 294);
    EXPECT_EQ(plug->config().plugMaxWidth, 4128);
    EXPECT_EQ(plug->config().plugMaxHeight, 2352);
}

TEST(EditorSkin, TheLayoutsNamesForTheSkinFollowTheTablesOrder)
{
    struct Case {
        GUI::SkinBitmap bitmap;
        const char* file;
    };
    // The enum value is itself the index, so kKnob has to be 14, the place of knob.png in the
    // table.
    for (const Case& c : {Case{GUI::kBack, "back.jpg"}, {GUI::kBack2, "back2.jpg"}, {GUI::kDigits, "digits.png"},
                          {GUI::kKnob, "knob.png"}, {GUI::kLever, "lever.png"}, {GUI::kHandle, "handle.png"},
                          {GUI::kSwitch5, "switch5.png"}})
        EXPECT_STREQ(Layout::kSkinFiles[c.bitmap].name, c.file);
}

TEST_F(EditorTest, OneEditorAtATime)
{
    ASSERT_NE(open(), nullptr);
    FakeWindow other;
    // A second window is refused with null while the first is open; closing makes room for a new
    // one.
    EXPECT_EQ(plug->GetEditorHost()->openEditor(other), nullptr);
    close();
    close(); // harmless
    EXPECT_NE(open(), nullptr);
}

TEST_F(EditorTest, TheLayoutShowsTheViewAltViewNames)
{
    for (const bool alt : {false, true}) {
        plug->altView = alt;
        open();
        // Exactly one of the two backgrounds is visible in either state.
        EXPECT_EQ(hidden(kPanelBackground), alt);
        EXPECT_EQ(hidden(kPanelBackgroundAlt), !alt);
        close();
    }
}

TEST_F(EditorTest, SwitchingViewsHidesByTagAndSkipsMissingTags)
{
    IGraphics* g = open();
    g->RemoveAllControls(); // only the markers below carry tags
    struct Case {
        int param;
        int tag;
        bool secondView;
    };
    const Case cases[] = {{0, 0, false},      {-kPanelUnison, kPanelUnison, false},
                          {7, 144, true},     {-kPanelDigit1, 262, true},
                          {-kPanelFiles, kPanelFiles, true}, {-kPanelProgramRow, 81, true}};
    for (const Case& c : cases) {
        // Attached controls belong to the graphics object, so the marker is not deleted here.
        IControl* m = new Marker(c.param);
        // These two carry tags that the attach helpers would not derive from their index, so the
        // tag is given directly.
        if (c.tag == kPanelFiles || c.tag == 81)
            g->AttachControl(m, c.tag);
        else
            (c.secondView ? attachPellimor : attachCorvane)(g, m);
        ASSERT_EQ(g->GetControlWithTag(c.tag), m) << c.tag;
    }
    // Going there, back and there again shows that hiding is undone as well as done.
    for (const bool alt : {true, false, true}) {
        plug->altView = alt;
        plug->switchView(); // tags 36 to 43 and 173 to 180 hold nothing
        for (const Case& c : cases)
            EXPECT_EQ(hidden(c.tag), c.secondView != alt) << c.tag << (alt ? " second view" : " first view");
    }
}

TEST_F(EditorTest, SwitchingWithTheEditorClosedShowsAtTheNextOpening)
{
    plug->altView = true;
    plug->switchView();
    plug->resizeUI(GUI::Size200);
    plug->updateUI();
    // With no editor to refresh, the request stays pending in the flag.
    EXPECT_TRUE(plug->uiDirty.load());
    open();
    EXPECT_FALSE(hidden(kPanelBackgroundAlt));
    EXPECT_TRUE(hidden(kPanelBackground));
    // Size200 chosen while closed is applied on opening: a factor of about 0.707 on 2064 by 1176.
    EXPECT_EQ(window.resizes.back(), Size(1459, 831));
}

TEST_F(EditorTest, SizeMenuChoicesResizeTheOpenWindow)
{
    open();
    struct Case {
        int size;
        Size window;
    };
    for (const Case& c : {Case{GUI::Size100, {1032, 588}}, {GUI::Size200, {1459, 831}}, {GUI::Size50, {516, 294}},
                         {GUI::Size75, {774, 441}}, {GUI::Size400, {2064, 1176}}, {GUI::Size800, {4128, 2352}}}) {
        plug->resizeUI(GUI::GUISize(c.size));
        EXPECT_EQ(window.resizes.back(), c.window) << c.size;
        EXPECT_FLOAT_EQ(plug->currentEditorScale(), GUI::scaleForSize(c.size));
    }
    const size_t asked = window.resizes.size();
    // Values outside the menu's choices are ignored: no resize is requested, and the scale stays
    // at 2.0 from the last valid choice, Size800.
    plug->resizeUI(GUI::GUISize(6));
    plug->resizeUI(GUI::GUISize(-1));
    EXPECT_EQ(window.resizes.size(), asked);
    EXPECT_FLOAT_EQ(plug->editorScale, 2.0f);
}

TEST_F(EditorTest, ADraggedScaleIsNotBroughtBackAtTheNextOpening)
{
    IGraphics* g = open();
    g->Resize(2064, 1176, 0.8f);
    // While open, the live draw scale is reported; after closing, the answer falls back to the
    // stored editorScale, which dragging did not change.
    EXPECT_FLOAT_EQ(plug->currentEditorScale(), 0.8f);
    close();
    EXPECT_FLOAT_EQ(plug->currentEditorScale(), 0.5f);
    open();
    EXPECT_EQ(window.resizes.back(), Size(1032, 588));
}

TEST_F(EditorTest, SavingTheWindowSizeStoresTheDrawScaleOfTheOpenEditor)
{
    IGraphics* g = open();
    g->Resize(2064, 1176, 0.8f); // as the corner leaves it
    plug->saveConfig(21);
    // The number is written with six decimals. Finding 0.8 shows that the live scale was saved and
    // not the stored 0.5.
    EXPECT_NE(scratch.readIni().find("0.800000"), std::string::npos) << scratch.readIni();
}

TEST_F(EditorTest, AChangeMadeWhileClosedIsShownWhenTheEditorOpens)
{
    open();
    // Lets the idle call deal with anything left from opening, before the change under test is
    // made.
    plug->OnIdle();
    close();
    setPlain(kVolume, 3.0);
    plug->uiDirty.store(true);
    plug->OnIdle(); // closed: the flag waits
    EXPECT_TRUE(plug->uiDirty.load());
    IGraphics* g = open();
    auto* knob = new IBKnobControl(0, 0, IBitmap(), kVolume);
    attachCorvane(g, knob);
    // The knob gets the current value when attached, without waiting for the pending refresh.
    EXPECT_DOUBLE_EQ(knob->GetValue(), plug->GetParam(kVolume)->GetNormalized());
    // Painting clears the dirty state first, so the repaint seen below can only come from
    // OnIdle().
    paintOnce();
    EXPECT_FALSE(client->needsRepaint());
    plug->OnIdle();
    EXPECT_FALSE(plug->uiDirty.load());
    EXPECT_TRUE(client->needsRepaint());
}

TEST_F(EditorTest, ValuesFromTheInstrumentReachTheControlsOfBothViews)
{
    IGraphics* g = open();
    // Both markers follow the same parameter but get different tags, so an update has to reach
    // controls by parameter and not by a single tag.
    IControl* first = attachCorvane(g, new Marker(kSpread));
    IControl* second = attachPellimor(g, new Marker(kSpread));
    // The last argument marks 0.3 as already normalized, so the controls receive it unchanged.
    plug->SendParameterValueFromDelegate(kSpread, 0.3, true);
    EXPECT_DOUBLE_EQ(first->GetValue(), 0.3);
    EXPECT_DOUBLE_EQ(second->GetValue(), 0.3);
    plug->SendParameterValueFromDelegate(-kPanelProgramDisplay, 0.3, true); // no parameter: nothing
}

TEST_F(EditorTest, UpdateUIOnTheUIThreadOnlyMarksTheControlsDirty)
{
    open();
    paintOnce();
    // Set by hand to show that updateUI() leaves this flag for OnIdle() to handle.
    plug->repeatDue.store(true);
    plug->updateUI();
    EXPECT_TRUE(client->needsRepaint());
    EXPECT_TRUE(plug->repeatDue.load()); // the idle work waits for the idle call
}

TEST_F(EditorTest, WithTheEditorClosedEveryCallIsHarmless)
{
    open();
    close();
    plug->switchView();
    plug->resizeUI(GUI::Size400);
    plug->updateUI();
    plug->OnIdle();
    // Size400 is still remembered as scale 1.0, but the single resize on record is the one from
    // opening.
    EXPECT_FLOAT_EQ(plug->editorScale, 1.0f);
    EXPECT_TRUE(window.resizes.size() == 1u);
}

TEST_F(EditorTest, OpenAndClose100TimesWithAMissingSkin)
{
    for (int i = 0; i < 100; ++i) {
        // Stops at the first failed opening, so paintOnce() does not run without an editor.
        ASSERT_NE(open(), nullptr);
        paintOnce();
        close();
    }
}

TEST_F(SkinnedEditorTest, EachViewShowsItsOwnBackground)
{
    useSkin(MORVAX_PROBE_SKIN);
    open();
    // Each probe bitmap has its own colours, so a pixel tells which strip and which frame was
    // drawn. A background has one frame, hence 1.
    EXPECT_EQ(Layout::probeFrame(GUI::kBack, probeAt(1000, 600)), 1);
    plug->altView = true;
    plug->switchView();
    EXPECT_EQ(Layout::probeFrame(GUI::kBack2, probeAt(1000, 600)), 1);
}

TEST_F(SkinnedEditorTest, AKnobShowsTheFrameItsValueSelectsAtEveryScale)
{
    useSkin(MORVAX_PROBE_SKIN);
    IGraphics* g = open();
    const iplug::igraphics::IBitmap knob = g->LoadBitmap("knob.png", 65);
    auto* control = new IBKnobControl(400, 400, knob, kSpread);
    attachCorvane(g, control);
    for (const float scale : {0.5f, 1.0f, 0.25f}) {
        // The false keeps the platform window as it is and changes only the drawing scale.
        g->Resize(Layout::kWidth, Layout::kHeight, scale, false);
        for (const int frame : {1, 2, 33, 64, 65}) {
            // Spreads 65 frames over 0 to 1 in 64 steps: frame 1 is 0, frame 33 is 0.5 and frame
            // 65 is 1.
            control->SetValue((frame - 1) / 64.0);
            // The point lies 48 units inside the knob's corner, in layout units, so it stays the
            // same at each scale.
            EXPECT_EQ(Layout::probeFrame(GUI::kKnob, probeAt(448, 448)), frame) << "scale " << scale;
        }
    }
}

TEST_F(SkinnedEditorTest, TheBuiltSkinLoadsWithItsFrameSizes)
{
    useSkin(MORVAX_RESOURCES);
    IGraphics* g = open();
    for (const Layout::SkinFile& f : Layout::kSkinFiles) {
        const iplug::igraphics::IBitmap b = g->LoadBitmap(f.name, f.frames);
        ASSERT_TRUE(b.IsValid()) << f.name;
        // FW and FH are the size of one frame, so a strip with the wrong frame count or image size
        // fails here.
        EXPECT_EQ(b.FW(), f.frameWidth) << f.name;
        EXPECT_EQ(b.FH(), f.frameHeight) << f.name;
    }
    const Layout::ProbeColour drawn = probeAt(1000, 600);
    EXPECT_NE(drawn.red + drawn.green + drawn.blue, 0); // the background is drawn
}
