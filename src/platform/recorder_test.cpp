/*
 * Pins down the recorder's text format and, through it, the checks and clipping that images apply
 * before a draw reaches any renderer. The first two tests make a Recorder current with
 * ScopedRenderer and inspect what arrived; the last runs without one to show what images do on
 * their own.
 */
#include "platform/recorder.h"

#include <gtest/gtest.h>

#include "platform/text.h"

namespace platform {
namespace {

TEST(Recorder, LogsEveryKindOfDrawInOrder) {
  Recorder rec;
  ScopedRenderer scope(&rec);
  Image screen = NewImage(64, 32);
  Image sprite = NewImage(8, 8);
  // Ids are read from the images, so the expected log does not depend on how they are numbered.
  const std::string d = std::to_string(screen.ID()), s = std::to_string(sprite.ID());
  screen.Fill(Color{10, 10, 25, 255});
  FillRect(screen, 1, 2, 3, 4, Color{1, 2, 3, 4}, false);
  StrokeRect(screen, 1, 2, 3, 4, 1.5f, Color{5, 6, 7, 8}, true);
  FillCircle(screen, 5, 6, 2.5f, Color{255, 130, 30, 200}, true);
  StrokeCircle(screen, 5, 6, 2, 1, Color{1, 1, 1, 1}, false);
  StrokeLine(screen, 0, 0, 10, 10, 2, Color{9, 9, 9, 9}, true);
  Path p;
  p.MoveTo(0, 0);
  p.LineTo(4, 0);
  p.LineTo(4, 4);
  p.Close();
  FillPath(screen, p, Color{2, 2, 2, 2}, true);
  DrawImageOptions o;
  o.BlendMode = Blend::Additive;
  o.Filtering = Filter::Linear;
  // Scales all four channels, since colours are premultiplied; hence the four 0.5s in the log.
  o.Scale.ScaleAlpha(0.5f);
  screen.DrawImage(sprite, o);
  DrawText(screen, "HI", BitmapFace(), 3, 20, Color{235, 200, 110, 230});
  EXPECT_EQ(rec.Log(), "Fill dst=" + d + " (10,10,25,255)\n" +
                           "FillRect dst=" + d + " 1,2,3,4 (1,2,3,4)\n" +
                           "StrokeRect dst=" + d + " 1,2,3,4,1.5 (5,6,7,8) aa\n" +
                           "FillCircle dst=" + d + " 5,6,2.5 (255,130,30,200) aa\n" +
                           "StrokeCircle dst=" + d + " 5,6,2,1 (1,1,1,1)\n" +
                           "StrokeLine dst=" + d + " 0,0,10,10,2 (9,9,9,9) aa\n" +
                           "FillPath dst=" + d + " (2,2,2,2) aa\n" +
                           "DrawImage dst=" + d + " src=" + s + " scale=(0.5,0.5,0.5,0.5) additive linear\n" +
                           "DrawText dst=" + d + " 3,20 \"HI\" 7x13 (235,200,110,230)\n");
  // Call 6 is the FillPath, counting from 0. Closing the path adds no fourth point.
  EXPECT_EQ(rec.Calls()[6].Path.Subpaths[0].size(), 3u);
  // What Fill wrote can be read back.
  auto px = screen.ReadPixels();
  ASSERT_TRUE(px.ok());
  // The far corner of the 64 x 32 image still has the fill colour.
  EXPECT_EQ(px->At(63, 31), (Color{10, 10, 25, 255}));
}

TEST(Recorder, BadDrawsNeverReachTheRenderer) {
  Recorder rec;
  ScopedRenderer scope(&rec);
  Image a = NewImage(8, 8), none;
  std::vector<Vertex> v(3);
  // Three vertices allow indices 0 to 2, so 3 is one too many.
  std::vector<uint16_t> out_of_range = {0, 1, 3};
  a.DrawTriangles(v, out_of_range, a.SubImage(Rect{0, 0, 1, 1}), {});  // and onto itself
  Image b = NewImage(8, 8);
  // Here source and target differ, so the bad index alone must stop the draw.
  b.DrawTriangles(v, out_of_range, a, {});
  b.DrawImage(b, {});
  // A default-constructed image has nothing behind it and is refused both as source and as target.
  b.DrawImage(none, {});
  none.DrawImage(b, {});
  b.DrawImage(a.SubImage(Rect{20, 20, 30, 30}), {});  // empty after clipping
  EXPECT_TRUE(rec.Calls().empty()) << rec.Log();
  // Only whole triangles are passed on.
  std::vector<uint16_t> four = {0, 1, 2, 0};
  // Four indices make one triangle and one left over, which is dropped.
  b.DrawTriangles(v, four, a, {});
  ASSERT_EQ(rec.Calls().size(), 1u);
  EXPECT_EQ(rec.Calls()[0].Indices.size(), 3u);
}

TEST(Recorder, ImagesClampTheirSizeAndSubImagesClip) {
  Image big = NewImage(100000, -4);
  EXPECT_EQ(big.Width(), kMaxImageEdge);
  EXPECT_EQ(big.Height(), 1);
  Image img = NewImage(10, 10);
  Image sub = img.SubImage(Rect{5, 5, 20, 20});
  EXPECT_EQ(sub.Bounds(), (Rect{5, 5, 10, 10}));
  // Sub-images keep the parent's coordinates: clipping (0, 0)-(7, 7) to (5, 5)-(10, 10) leaves (5,
  // 5)-(7, 7), not a rectangle starting at 0.
  EXPECT_EQ(sub.SubImage(Rect{0, 0, 7, 7}).Bounds(), (Rect{5, 5, 7, 7}));
  EXPECT_TRUE(img.SubImage(Rect{20, 20, 30, 30}).Bounds().Empty());
  // Without a renderer, fills still set the pixels the image will upload.
  sub.Fill(Color{1, 2, 3, 255});
  // Read through the parent: the fill made through sub shows there, and only from (5, 5) on.
  auto px = img.ReadPixels();
  ASSERT_TRUE(px.ok());
  EXPECT_EQ(px->At(4, 4), (Color{}));
  EXPECT_EQ(px->At(5, 5), (Color{1, 2, 3, 255}));
}

}  // namespace
}  // namespace platform
