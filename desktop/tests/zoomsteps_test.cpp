// The zoom sizes of the handheld's window, on a real view of the running program.
#include "view/zoomsteps.h"
#include "app_fixture.h"
#include "view/sketchview.h"

#include <QFrame>

namespace {

// A view of the given client size in place of the main window's.
class ZoomStepsTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        // A fatal failure here leaves SetUp before doc is assigned.
        ASSERT_TRUE(Start({}));
        doc = app->GetActiveDocument();
        // The view the program opened is taken off the document, so the one from MakeView takes
        // its place.
        doc->RemoveView(doc->Views().front());
    }
    void TearDown() override
    {
        // The view is destroyed before the base fixture is torn down, so it cannot outlive the
        // document it was built on.
        view.reset();
        AppTest::TearDown();
    }

    // Call this before building a CZoomSteps, which is handed the raw view pointer; a second call
    // would destroy that view. A failed wait ends only this helper, not the calling test.
    void MakeView(int width, int height)
    {
        view = std::make_unique<CSketchView>(doc);
        // With no frame and no scroll bars the viewport fills the whole widget, so the wait below
        // can reach exactly width x height.
        view->setFrameShape(QFrame::NoFrame);
        view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->resize(width, height);
        view->show();
        ASSERT_TRUE(SpinUntil([&] { return view->viewport()->size() == QSize(width, height); }));
    }

    CSketchDoc* doc = nullptr;
    std::unique_ptr<CSketchView> view;
};

::testing::AssertionResult SizeIs(Point_t actual, Point_t expected)
{
    if (actual == expected)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << ") instead of (" << expected.x
                                         << ", " << expected.y << ")";
}

TEST_F(ZoomStepsTest, StepsClimbFromOneToOneAndDescendFromTheFitAndStopAtTheEnds)
{
    MakeView(800, 600);
    const CZoomSteps steps(160, 160, view.get());
    // The table below is worked out from these two ends, so the test stops if either differs.
    ASSERT_TRUE(SizeIs(steps.OneToOne(), {640, 640}));
    ASSERT_TRUE(SizeIs(steps.FitView(), {3192, 3192}));

    struct Case {
        int width;
        Point_t larger;
        Point_t smaller;
    };
    // The step is (3192 - 640) / 4 = 638.
    const Case cases[] = {
        {640, {1278, 1278}, {640, 640}},  // the smallest size stays where it is
        {1278, {1916, 1916}, {640, 640}},   {1916, {2554, 2554}, {1278, 1278}},
        {3192, {3192, 3192}, {2554, 2554}},  // the largest stays where it is
        {500, {640, 640}, {640, 640}},       // below the series
        {4000, {3192, 3192}, {3192, 3192}},  // above it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        // StepLarger and StepSmaller take no size and start from the view's current window, so it
        // is set first for each case.
        view->SizeClientWindow(c.width, c.width);
        EXPECT_TRUE(SizeIs(steps.StepLarger(), c.larger));
        EXPECT_TRUE(SizeIs(steps.StepSmaller(), c.smaller));
    }
}

TEST_F(ZoomStepsTest, HeightsKeepTheAspectRatioOfTheSizeTheyStepFrom)
{
    MakeView(800, 600);
    const CZoomSteps steps(160, 240, view.get());
    EXPECT_TRUE(SizeIs(steps.OneToOne(), {640, 960}));
    // The client less one pixel, 798 x 598, grows downwards to the handheld's 2:3.
    EXPECT_TRUE(SizeIs(steps.FitView(), {3192, 4784}));
    // One step of 638 above one-to-one: 640 + 638 = 1278, and 1278 * 960 / 640 = 1917.
    EXPECT_TRUE(SizeIs(steps.FirstStep(), {1278, 1917}));
    // The height follows the 2:1 shape passed in, not the handheld's 2:3: 1916 * 639 / 1278 = 958.
    EXPECT_TRUE(SizeIs(steps.LargerThan(1278, 639), {1916, 958}));
    EXPECT_TRUE(SizeIs(steps.SmallerThan(1916, 958), {1278, 639}));
}

TEST_F(ZoomStepsTest, AViewTooSmallForOneToOneHasOnlyOneToOne)
{
    MakeView(100, 100);
    const CZoomSteps steps(160, 160, view.get());
    ASSERT_TRUE(SizeIs(steps.FitView(), {392, 392}));  // below one-to-one: no usable step
    // No width, the fit itself, one-to-one and a width above both all give the same answer.
    for (int width : {0, 392, 640, 1000}) {
        SCOPED_TRACE(width);
        EXPECT_TRUE(SizeIs(steps.LargerThan(width, width), {640, 640}));
        EXPECT_TRUE(SizeIs(steps.SmallerThan(width, width), {640, 640}));
    }
}

TEST_F(ZoomStepsTest, AWindowWithoutASizeTakesTheHandheldsAspectRatio)
{
    MakeView(800, 600);
    const CZoomSteps steps(160, 80, view.get());
    view->SizeClientWindow(0, 0);
    // A 0 x 0 window has no ratio to keep, so the height comes from 160 x 80: 640 * 80 / 160 =
    // 320.
    EXPECT_TRUE(SizeIs(steps.StepLarger(), {640, 320}));
    EXPECT_TRUE(SizeIs(steps.StepSmaller(), {640, 320}));
    // A zero height alone is enough to fall back to the handheld's ratio.
    EXPECT_TRUE(SizeIs(steps.LargerThan(100, 0), {640, 320}));
}

}  // namespace
