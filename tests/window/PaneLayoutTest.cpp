// Where the image panes go in the window, and which image pixel a window point is over.
#include "PaneLayout.h"

#include <gtest/gtest.h>

namespace {

const std::vector<cv::Size> twoImages{{640, 480}, {640, 480}};

struct PlaceCase {
    const char* name;
    PaneLayout layout;
    cv::Size window;
    std::vector<cv::Size> images;
    std::vector<cv::Rect> rects;  // from the lower-left corner
};

void PrintTo(const PlaceCase& c, std::ostream* os)
{
    *os << c.name;
}

class PanePlaces : public testing::TestWithParam<PlaceCase> {};

TEST_P(PanePlaces, FollowTheLayoutAndTheWindowsSize)
{
    EXPECT_EQ(paneRects(GetParam().layout, GetParam().window, GetParam().images), GetParam().rects);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, PanePlaces,
    testing::Values(
        PlaceCase{"cloudAlone", PaneLayout::cloudOnly, {640, 480}, twoImages, {}},
        // A fifth of the width each, 8 pixels from the top and right edges and from each other.
        PlaceCase{
            "insets", PaneLayout::cloudWithImages, {640, 480}, twoImages, {{368, 376, 128, 96}, {504, 376, 128, 96}}},
        PlaceCase{"insetsOfAWideWindow",
                  PaneLayout::cloudWithImages,
                  {1280, 480},
                  twoImages,
                  {{838, 312, 213, 160}, {1059, 312, 213, 160}}},
        PlaceCase{"oneInset", PaneLayout::cloudWithImages, {640, 480}, {{640, 480}}, {{504, 376, 128, 96}}},
        // Side by side, each in its shape, centred in its half.
        PlaceCase{"images", PaneLayout::imagesOnly, {640, 480}, twoImages, {{0, 120, 320, 240}, {320, 120, 320, 240}}},
        PlaceCase{"imagesOfATallWindow",
                  PaneLayout::imagesOnly,
                  {400, 900},
                  twoImages,
                  {{0, 375, 200, 150}, {200, 375, 200, 150}}},
        PlaceCase{"oneImage", PaneLayout::imagesOnly, {640, 480}, {{160, 120}}, {{0, 0, 640, 480}}},
        PlaceCase{"noImage", PaneLayout::imagesOnly, {640, 480}, {}, {}}),
    [](const testing::TestParamInfo<PlaceCase>& param) { return std::string(param.param.name); });

// A row of images for each camera, from the top edge down: with the images alone each row an
// equal share of the height; insets a row under the other.
TEST(PanePlaces, OfSeveralCamerasGoInARowEach)
{
    struct Case {
        PaneLayout layout;
        std::vector<std::vector<cv::Size>> rows;
        std::vector<cv::Rect> rects;
    };
    const std::vector<cv::Size> depthOnly{{640, 480}};
    for (const Case& c :
         {Case{PaneLayout::imagesOnly,
               {twoImages, twoImages},
               {{0, 240, 320, 240}, {320, 240, 320, 240}, {0, 0, 320, 240}, {320, 0, 320, 240}}},
          Case{
              PaneLayout::imagesOnly,
              {twoImages, depthOnly, twoImages},
              {{53, 320, 213, 160}, {373, 320, 213, 160}, {213, 160, 213, 160}, {53, 0, 213, 160}, {373, 0, 213, 160}}},
          Case{PaneLayout::cloudWithImages,
               {twoImages, twoImages},
               {{368, 376, 128, 96}, {504, 376, 128, 96}, {368, 272, 128, 96}, {504, 272, 128, 96}}},
          // A camera without images yet (no frame) takes no room.
          Case{PaneLayout::imagesOnly,
               {twoImages, {}, twoImages},
               {{0, 240, 320, 240}, {320, 240, 320, 240}, {0, 0, 320, 240}, {320, 0, 320, 240}}},
          Case{PaneLayout::cloudOnly, {twoImages, twoImages}, {}}}) {
        EXPECT_EQ(paneRects(c.layout, {640, 480}, c.rows), c.rects) << c.rows.size() << " rows";
    }
}

// The pixel the pane shows at a window pixel: the texture's nearest to its centre.
TEST(PaneAt, GivesTheImagePixelFromItsTopLeftCorner)
{
    const std::vector<cv::Rect> rects = paneRects(PaneLayout::imagesOnly, {640, 480}, twoImages);
    struct Case {
        cv::Point window;  // from the lower-left corner
        PaneKind pane;
        cv::Point pixel;
    };
    for (const Case& c : {Case{{0, 359}, PaneKind::depth, {1, 1}}, Case{{319, 120}, PaneKind::depth, {639, 479}},
                          Case{{160, 240}, PaneKind::depth, {321, 239}}, Case{{320, 359}, PaneKind::second, {1, 1}},
                          Case{{639, 120}, PaneKind::second, {639, 479}}}) {
        const auto at = paneAt(c.window, rects, twoImages);
        ASSERT_TRUE(at) << c.window;
        EXPECT_EQ(at->pane, c.pane) << c.window;
        EXPECT_EQ(at->pixel, c.pixel) << c.window;
    }
    for (const cv::Point outside : {cv::Point(10, 119), cv::Point(10, 360), cv::Point(640, 200), cv::Point(-1, 200)}) {
        EXPECT_FALSE(paneAt(outside, rects, twoImages)) << outside;
    }
}

}  // namespace
