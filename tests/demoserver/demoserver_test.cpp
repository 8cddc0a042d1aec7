// DemoServer over real HTTP on 127.0.0.1: credentials, the two list
// documents, pictures, delays, unknown paths and the request log.

#include "demoserver.h"

#include <QImage>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <vector>

#include "TXJSON.h"
#include "httpclient.h"

namespace {

const std::string kRight = "admin:secret";

DemoServer::Options testOptions() {
    DemoServer::Options o;
    o.port = 0;
    o.password = "secret";
    return o;
}

QImage decodeJpeg(const std::string& bytes) {
    return QImage::fromData(reinterpret_cast<const uchar*>(bytes.data()),
                            static_cast<int>(bytes.size()), "JPG");
}

// Decodes a list document with the viewer's own parser.
tx::JsonArray parseList(const std::string& body) {
    tx::TXJSON json;
    tx::JsonErrorPtr error;
    const std::optional<tx::JsonValue> value = json.objectWithString(body, &error);
    EXPECT_TRUE(value) << (error ? error->message : "");
    if (!value || !value->isArray()) {
        ADD_FAILURE() << "not a JSON array";
        return {};
    }
    return value->asArray();
}

class DemoServerTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.start()) << server.errorString(); }

    HttpAnswer get(const std::string& target) {
        return httpGet(server.port(), {target, kRight, {}});
    }

    DemoServer server{testOptions()};
};

// Odd header forms are covered by basicauth_test; here the whole path.
TEST(DemoServerCredentials, ChecksBasicCredentialsOnEveryPath) {
    const struct {
        const char* user;
        const char* password;
        const char* header;  // nullptr: none sent
        long status;
    } cases[] = {
        {"admin", "secret", "Authorization: Basic YWRtaW46c2VjcmV0", 200},  // admin:secret
        {"admin", "secret", "Authorization: basic YWRtaW46c2VjcmV0", 200},  // scheme case
        {"admin", "secreT", "Authorization: Basic YWRtaW46c2VjcmV0", 401},  // wrong password
        {"Admin", "secret", "Authorization: Basic YWRtaW46c2VjcmV0", 401},  // wrong user
        {"admin", "secret", nullptr, 401},                                  // missing
        {"admin", "", "Authorization: Basic YWRtaW46", 200},                // admin:
        {"admin", "p\xC3\xA4ssw\xC3\xB6rd",
         "Authorization: Basic YWRtaW46cMOkc3N3w7ZyZA==", 200},  // UTF-8
        {"admin", "p\xC3\xA4ssw\xC3\xB6rd",
         "Authorization: Basic YWRtaW46cORzc3f2cmQ=", 401},  // Latin-1
        {"", "", nullptr, 200},                              // no user, no password: open
        {"", "", "Authorization: Basic Og==", 200},          // :
        {"", "", "Authorization: Basic eDp5", 401},          // x:y
    };
    for (const auto& c : cases) {
        DemoServer::Options o = testOptions();
        o.user = c.user;
        o.password = c.password;
        DemoServer server(o);
        ASSERT_TRUE(server.start()) << server.errorString();
        std::vector<std::string> headers;
        if (c.header) headers.emplace_back(c.header);
        for (const char* path : {"/cameras", "/microphones", "/cameras/0/image?resolution=8x8"}) {
            SCOPED_TRACE(std::string(path) + " " + c.user + ":" + c.password);
            const HttpAnswer a = httpGet(server.port(), {path, std::nullopt, headers});
            ASSERT_TRUE(a.ok);
            EXPECT_EQ(a.status, c.status);
            if (c.status == 401) {
                EXPECT_EQ(a.header("www-authenticate"), "Basic realm=\"Zorvan demo\"");
                EXPECT_FALSE(a.body.empty());
            }
        }
    }
}

TEST_F(DemoServerTest, AsksForCredentialsBeforeSayingAPathIsUnknown) {
    EXPECT_EQ(httpGet(server.port(), "/no-such-path").status, 401);
}

TEST_F(DemoServerTest, CameraListDescribesServedCameras) {
    const HttpAnswer a = get("/cameras");
    ASSERT_EQ(a.status, 200);
    EXPECT_EQ(a.header("content-type"), "application/json; charset=utf-8");
    const tx::JsonArray cameras = parseList(a.body);
    ASSERT_GE(cameras.size(), 4u);

    std::set<std::string> names;
    std::set<std::string> uris;
    int ptzCameras = 0;
    for (const tx::JsonValue& camera : cameras) {
        ASSERT_TRUE(camera.isObject());
        for (const char* key : {"name", "uri", "image-uri", "video-uri"}) {
            EXPECT_TRUE(camera.findString(key)) << key;
        }
        if (!camera.findString("name") || !camera.findString("image-uri")) continue;
        names.insert(*camera.findString("name"));
        if (camera.findString("uri")) uris.insert(*camera.findString("uri"));

        // Every advertised picture path answers with a JPEG.
        const std::string image = *camera.findString("image-uri");
        const HttpAnswer picture = get(image + "?resolution=64x48&quality=60");
        EXPECT_EQ(picture.status, 200) << image;
        EXPECT_EQ(picture.header("content-type"), "image/jpeg") << image;
        EXPECT_EQ(decodeJpeg(picture.body).size(), QSize(64, 48)) << image;

        const tx::JsonValue* ptz = camera.find("ptz");
        if (!ptz) continue;
        ++ptzCameras;
        ASSERT_TRUE(ptz->isObject());
        const auto inner = [&](const char* object, const char* key) {
            const tx::JsonValue* o = ptz->find(object);
            return o && o->findString(key);
        };
        EXPECT_TRUE(inner("focus", "relative-uri"));
        for (const char* key : {"activate-uri", "hide-uri", "move-uri", "show-uri"}) {
            EXPECT_TRUE(inner("menu", key)) << key;
        }
        EXPECT_TRUE(inner("pan-tilt", "relative-uri"));
        EXPECT_TRUE(ptz->findString("presets-uri"));
        EXPECT_TRUE(inner("zoom", "relative-uri"));
    }
    EXPECT_EQ(ptzCameras, 1);
    EXPECT_EQ(names.size(), cameras.size());
    EXPECT_EQ(uris.size(), cameras.size());
    EXPECT_TRUE(names.count("Garden caf\xC3\xA9"));
}

TEST_F(DemoServerTest, MicrophonesBelongToSomeButNotAllCameras) {
    std::set<std::string> cameraUris;
    for (const tx::JsonValue& camera : parseList(get("/cameras").body)) {
        if (camera.findString("uri")) cameraUris.insert(*camera.findString("uri"));
    }
    const HttpAnswer a = get("/microphones");
    ASSERT_EQ(a.status, 200);
    EXPECT_EQ(a.header("content-type"), "application/json; charset=utf-8");
    const tx::JsonArray microphones = parseList(a.body);
    ASSERT_GE(microphones.size(), 1u);

    std::set<std::string> heard;
    for (const tx::JsonValue& microphone : microphones) {
        for (const char* key : {"name", "uri", "audio-uri", "camera-uri"}) {
            ASSERT_TRUE(microphone.findString(key)) << key;
        }
        const std::string& audio = *microphone.findString("audio-uri");
        EXPECT_EQ(audio.substr(audio.size() - 4), ".mp3") << audio;
        const std::string& camera = *microphone.findString("camera-uri");
        EXPECT_TRUE(cameraUris.count(camera)) << camera;
        heard.insert(camera);
    }
    EXPECT_LT(heard.size(), cameraUris.size()) << "some camera must have no microphone";
}

TEST_F(DemoServerTest, PictureHasTheAskedSize) {
    const struct {
        const char* query;
        QSize size;
    } cases[] = {
        {"?resolution=320x240&quality=60", {320, 240}},
        {"?resolution=1x1", {1, 1}},
        {"?resolution=0x0", {1, 1}},
        {"?resolution=-5x30", {1, 30}},
        {"?resolution=5000x100", {4096, 100}},
        {"?resolution=99999999999999999999x10", {4096, 10}},
        {"", {640, 480}},
        {"?resolution=", {640, 480}},
        {"?resolution=abc", {640, 480}},
        {"?resolution=320x", {640, 480}},
        {"?resolution=320x240x2", {640, 480}},
        {"?resolution=320%20x240", {640, 480}},
        {"?resolution=100x50&quality=abc", {100, 50}},
        {"?resolution=100x50&quality=1000", {100, 50}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        const HttpAnswer a = get(std::string("/cameras/1/image") + c.query);
        ASSERT_EQ(a.status, 200);
        EXPECT_EQ(decodeJpeg(a.body).size(), c.size);
    }
}

TEST_F(DemoServerTest, HigherQualityGivesMoreBytes) {
    const HttpAnswer low = get("/cameras/0/image?resolution=640x480&quality=10");
    const HttpAnswer high = get("/cameras/0/image?resolution=640x480&quality=95");
    ASSERT_EQ(low.status, 200);
    ASSERT_EQ(high.status, 200);
    EXPECT_LT(low.body.size() * 2, high.body.size());
}

TEST_F(DemoServerTest, ConsecutivePicturesDiffer) {
    const QImage first = decodeJpeg(get("/cameras/2/image?resolution=320x240").body);
    const QImage second = decodeJpeg(get("/cameras/2/image?resolution=320x240").body);
    ASSERT_EQ(first.size(), second.size());
    EXPECT_NE(first, second);
}

// Each camera's pattern has its own colours, so their average colours are far
// apart.
TEST_F(DemoServerTest, CamerasLookDifferent) {
    std::vector<std::array<long long, 3>> means;
    for (int camera = 0; camera < 4; ++camera) {
        const QImage image = decodeJpeg(
            get("/cameras/" + std::to_string(camera) + "/image?resolution=160x120").body);
        ASSERT_EQ(image.size(), QSize(160, 120)) << camera;
        std::array<long long, 3> sum{};
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QRgb p = image.pixel(x, y);
                sum[0] += qRed(p), sum[1] += qGreen(p), sum[2] += qBlue(p);
            }
        }
        for (long long& channel : sum) channel /= 160 * 120;
        means.push_back(sum);
    }
    for (size_t i = 0; i < means.size(); ++i) {
        for (size_t j = i + 1; j < means.size(); ++j) {
            long long distance = 0;
            for (int k = 0; k < 3; ++k) distance += std::abs(means[i][k] - means[j][k]);
            EXPECT_GT(distance, 40) << "cameras " << i << " and " << j;
        }
    }
}

TEST_F(DemoServerTest, UnknownPathsAreNotFound) {
    for (const char* path : {"/", "/nothing", "/cameras/", "/cameras/0", "/cameras/4/image",
                             "/cameras/99999999999999999999/image", "/cameras/0/image/x",
                             "/microphones/3/audio.mp3", "/cameras/0/ptz/zoom"}) {
        SCOPED_TRACE(path);
        const HttpAnswer a = get(path);
        ASSERT_TRUE(a.ok);
        EXPECT_EQ(a.status, 404);
        EXPECT_FALSE(a.body.empty());
    }
}

TEST(DemoServerDelay, DelayedPictureStillArrives) {
    DemoServer::Options o = testOptions();
    o.delayMs = 200;
    DemoServer server(o);
    ASSERT_TRUE(server.start()) << server.errorString();
    const HttpAnswer list = httpGet(server.port(), "/cameras", kRight);
    EXPECT_EQ(list.status, 200);
    const HttpAnswer a = httpGet(server.port(), "/cameras/3/image?resolution=40x30", kRight);
    ASSERT_EQ(a.status, 200);
    EXPECT_EQ(decodeJpeg(a.body).size(), QSize(40, 30));
}

TEST(DemoServerLog, ReportsEachAnswer) {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<DemoServer::RequestLog> log;
    DemoServer server(testOptions());
    server.setLogHook([&](const DemoServer::RequestLog& entry) {
        std::lock_guard guard(lock);
        log.push_back(entry);
        changed.notify_all();
    });
    ASSERT_TRUE(server.start()) << server.errorString();
    const HttpAnswer picture = httpGet(server.port(), "/cameras/0/image?resolution=32x24", kRight);
    const HttpAnswer refused = httpGet(server.port(), "/cameras");

    // The hook runs after the answer has been sent, so wait for it; the two
    // entries may come in either order.
    std::unique_lock guard(lock);
    ASSERT_TRUE(changed.wait_for(guard, std::chrono::seconds(60), [&] { return log.size() >= 2; }));
    ASSERT_EQ(log.size(), 2u);
    if (log[0].target == "/cameras") std::swap(log[0], log[1]);
    EXPECT_EQ(log[0].method, "GET");
    EXPECT_EQ(log[0].target, "/cameras/0/image?resolution=32x24");
    EXPECT_EQ(log[0].status, 200);
    EXPECT_EQ(log[0].bytes, picture.body.size());
    EXPECT_EQ(log[1].method, "GET");
    EXPECT_EQ(log[1].target, "/cameras");
    EXPECT_EQ(log[1].status, 401);
    EXPECT_EQ(log[1].bytes, refused.body.size());
}

TEST(DemoServerLifecycle, SecondServerOnTheSamePortFailsToStart) {
    DemoServer first(testOptions());
    ASSERT_TRUE(first.start()) << first.errorString();
    DemoServer::Options o = testOptions();
    o.port = first.port();
    DemoServer second(o);
    EXPECT_FALSE(second.start());
    EXPECT_FALSE(second.errorString().empty());
    EXPECT_EQ(second.port(), 0);
    EXPECT_EQ(httpGet(first.port(), "/cameras", kRight).status, 200);
}

}  // namespace
