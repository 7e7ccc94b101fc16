/*
 * Turns a scene's cameras and frames into the JSON texts a Foxglove client reads, and that
 * client's texts back into requests. channelsOf numbers the channels, advertiseMessage announces
 * them with the schemas built here, and frameMessage then picks the builder that fits a channel's
 * kind. A frame with nothing for a channel gives an empty string instead of a message. The
 * builders keep no state between calls: everything comes from the arguments and the constant
 * schemas. Images and points travel as base64 inside the JSON, and timestamps derive from
 * frameNanoseconds.
 */
#include "FoxgloveMessages.h"

#include "Base64.h"
#include "FileNames.h"
#include "Intrinsics.h"
#include "TrajectoryFile.h"

#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>

#include <cmath>
#include <cstring>

using nlohmann::json;

namespace {

// The JSON schemas of the foxglove schemas used, as Foxglove's app reads them: bytes as base64,
// times as {sec, nsec}.
const json timeSchema = {{"type", "object"},
                         {"properties", {{"sec", {{"type", "integer"}}}, {"nsec", {{"type", "integer"}}}}}};
const json vectorSchema = {
    {"type", "object"},
    {"properties", {{"x", {{"type", "number"}}}, {"y", {{"type", "number"}}}, {"z", {{"type", "number"}}}}}};
const json quaternionSchema = {{"type", "object"},
                               {"properties",
                                {{"x", {{"type", "number"}}},
                                 {"y", {{"type", "number"}}},
                                 {"z", {{"type", "number"}}},
                                 {"w", {{"type", "number"}}}}}};
const json bytesSchema = {{"type", "string"}, {"contentEncoding", "base64"}};
const json numbersSchema = {{"type", "array"}, {"items", {{"type", "number"}}}};

// The title has to be the schema's name as channelsOf writes it in schemaName; the two are
// separate literals, so a change to one needs the other.
json objectSchema(const char* title, json properties)
{
    return {{"title", title}, {"type", "object"}, {"properties", std::move(properties)}};
}

// The schema is returned as text because the advertise message carries it as a string, not as a
// nested object. The properties have to match the keys that the builders below write for the same
// kind.
std::string schemaOf(ChannelKind kind)
{
    switch (kind) {
    case ChannelKind::depth:
    case ChannelKind::infrared:
        return objectSchema("foxglove.RawImage", {{"timestamp", timeSchema},
                                                  {"frame_id", {{"type", "string"}}},
                                                  {"width", {{"type", "integer"}}},
                                                  {"height", {{"type", "integer"}}},
                                                  {"encoding", {{"type", "string"}}},
                                                  {"step", {{"type", "integer"}}},
                                                  {"data", bytesSchema}})
            .dump();
    case ChannelKind::color:
        return objectSchema("foxglove.CompressedImage", {{"timestamp", timeSchema},
                                                         {"frame_id", {{"type", "string"}}},
                                                         {"data", bytesSchema},
                                                         {"format", {{"type", "string"}}}})
            .dump();
    case ChannelKind::calibration:
        return objectSchema("foxglove.CameraCalibration", {{"timestamp", timeSchema},
                                                           {"frame_id", {{"type", "string"}}},
                                                           {"width", {{"type", "integer"}}},
                                                           {"height", {{"type", "integer"}}},
                                                           {"distortion_model", {{"type", "string"}}},
                                                           {"D", numbersSchema},
                                                           {"K", numbersSchema},
                                                           {"R", numbersSchema},
                                                           {"P", numbersSchema}})
            .dump();
    case ChannelKind::points: {
        const json field = objectSchema(
            "foxglove.PackedElementField",
            {{"name", {{"type", "string"}}}, {"offset", {{"type", "integer"}}}, {"type", {{"type", "integer"}}}});
        const json pose =
            objectSchema("foxglove.Pose", {{"position", vectorSchema}, {"orientation", quaternionSchema}});
        return objectSchema("foxglove.PointCloud", {{"timestamp", timeSchema},
                                                    {"frame_id", {{"type", "string"}}},
                                                    {"pose", pose},
                                                    {"point_stride", {{"type", "integer"}}},
                                                    {"fields", {{"type", "array"}, {"items", field}}},
                                                    {"data", bytesSchema}})
            .dump();
    }
    case ChannelKind::transforms:
        return objectSchema("foxglove.FrameTransform", {{"timestamp", timeSchema},
                                                        {"parent_frame_id", {{"type", "string"}}},
                                                        {"child_frame_id", {{"type", "string"}}},
                                                        {"translation", vectorSchema},
                                                        {"rotation", quaternionSchema}})
            .dump();
    }
    // Reached only by a value outside the enumerators, since each of them returns above.
    return {};
}

// The clouds' axes are X right, Y up, Z away; the images' and the calibration's (and so
// Foxglove's camera frames') are x right, y down, z away: the points and the poses are published
// in the latter, so that they line up with the images.
cv::Affine3d opticalPose(const cv::Affine3d& pose)
{
    // The flip is its own inverse. With p = R * c + t in the cloud's axes, flip * p = (flip * R *
    // flip) * (flip * c) + flip * t, so the rotation is flipped on both sides and the translation
    // on one. A translation of (1, 2, 3) becomes (1, -2, 3). The result is still a proper
    // rotation, which the quaternion in transform needs.
    const cv::Matx33d flip(1, 0, 0, 0, -1, 0, 0, 0, 1);
    return cv::Affine3d(flip * pose.rotation() * flip, flip * pose.translation());
}

// Splits the time into whole seconds and the remainder: 1500000000 ns gives sec 1 and nsec
// 500000000, so nsec stays below one second.
json timeOf(const SunkFrame& frame)
{
    const std::uint64_t nanoseconds = frameNanoseconds(frame);
    return {{"sec", nanoseconds / 1000000000u}, {"nsec", nanoseconds % 1000000000u}};
}

json rawImage(const SunkFrame& frame, const cv::Mat& image, const char* encoding, const std::string& frameId)
{
    // The data is encoded as one block, so the rows must lie without gaps between them. A view
    // into a larger image has gaps and is cloned, which packs it; a continuous image is used
    // without a copy.
    const cv::Mat whole = image.isContinuous() ? image : image.clone();
    // The step is that of the packed rows: 640 columns of 2 bytes each give 1280.
    return {{"timestamp", timeOf(frame)},
            {"frame_id", frameId},
            {"width", whole.cols},
            {"height", whole.rows},
            {"encoding", encoding},
            {"step", whole.cols * static_cast<int>(whole.elemSize())},
            {"data", base64Of(whole.data, whole.total() * whole.elemSize())}};
}

// The pinhole model of the depth image, from its size and the camera's fields of view. Needs a
// depth image that is not empty, which frameMessage checks before it calls this.
json calibration(const SunkFrame& frame, const SourceFacts& facts, const std::string& frameId)
{
    const cv::Size size = frame.pixels.depth.size();
    const PinholeIntrinsics k = intrinsicsOf(size, facts.hfov, facts.vfov);
    // K is the 3x3 camera matrix, row by row, and P the same with a fourth column of zeros. D is
    // all zeros and R the identity: the images are described as undistorted and unrotated. A
    // braced list that begins with a number becomes a JSON array, while a list of pairs that begin
    // with strings becomes an object.
    return {{"timestamp", timeOf(frame)},
            {"frame_id", frameId},
            {"width", size.width},
            {"height", size.height},
            {"distortion_model", "plumb_bob"},
            {"D", {0.0, 0.0, 0.0, 0.0, 0.0}},
            {"K", {k.fx, 0.0, k.cx, 0.0, k.fy, k.cy, 0.0, 0.0, 1.0}},
            {"R", {1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0}},
            {"P", {k.fx, 0.0, k.cx, 0.0, 0.0, k.fy, k.cy, 0.0, 0.0, 0.0, 1.0, 0.0}}};
}

// The cloud as shown, only the points with depth: x, y, z in metres (float32), then red,
// green, blue and alpha bytes.
json pointCloud(const SunkFrame& frame, const SourceFacts& facts, const std::string& frameId)
{
    // Three 4-byte floats and four colour bytes. The offsets in the fields below, the record[12]
    // to record[15] writes and this size describe one layout and have to change together.
    constexpr int stride = 16;
    const cv::Mat& cloud = frame.cloud.cloud;
    const cv::Mat& colors = frame.cloud.color;
    // With 1 mm per unit the factor is 0.001, and a point (500, 200, 1500) is published as (0.5,
    // -0.2, 1.5).
    const auto metres = static_cast<float>(facts.millimetresPerUnit / 1000.0);
    // Room for every point of the cloud; the loop fills it from the front without gaps, and the
    // resize after it cuts off what the skipped points left over.
    std::vector<unsigned char> data(cloud.total() * stride);
    unsigned char* record = data.data();
    for (int row = 0; row < cloud.rows; ++row) {
        const auto* points = cloud.ptr<cv::Vec3f>(row);
        // A cloud without colours gets white points. When there are colours, they are read at the
        // cloud's own rows and columns, so that image must be at least as large as the cloud.
        const auto* bgr = colors.empty() ? nullptr : colors.ptr<cv::Vec3b>(row);
        for (int column = 0; column < cloud.cols; ++column) {
            const cv::Vec3f& p = points[column];
            // One NaN coordinate is enough to leave the point out. The record pointer does not
            // move on then, so the next valid point takes the place.
            if (std::isnan(p[0]) || std::isnan(p[1]) || std::isnan(p[2])) {
                continue;
            }
            const float xyz[3] = {p[0] * metres, -p[1] * metres, p[2] * metres};  // y down
            std::memcpy(record, xyz, sizeof(xyz));
            const cv::Vec3b color = bgr != nullptr ? bgr[column] : cv::Vec3b(255, 255, 255);
            // OpenCV keeps the colour as blue, green, red; the record wants red first.
            record[12] = color[2];
            record[13] = color[1];
            record[14] = color[0];
            record[15] = 255;
            record += stride;
        }
    }
    // The record pointer stands just past the last point written: 3 valid points leave 48 bytes,
    // none leaves an empty message body but still a message.
    data.resize(static_cast<std::size_t>(record - data.data()));
    // Foxglove's PackedElementField types: 1 UINT8, 7 FLOAT32.
    const json fields = json::array({{{"name", "x"}, {"offset", 0}, {"type", 7}},
                                     {{"name", "y"}, {"offset", 4}, {"type", 7}},
                                     {{"name", "z"}, {"offset", 8}, {"type", 7}},
                                     {{"name", "red"}, {"offset", 12}, {"type", 1}},
                                     {{"name", "green"}, {"offset", 13}, {"type", 1}},
                                     {{"name", "blue"}, {"offset", 14}, {"type", 1}},
                                     {{"name", "alpha"}, {"offset", 15}, {"type", 1}}});
    // The pose is the identity because the points are relative to the camera's own frame; where
    // that frame stands in the scene comes from the /tf message with the same frame id.
    return {{"timestamp", timeOf(frame)},
            {"frame_id", frameId},
            {"pose",
             {{"position", {{"x", 0.0}, {"y", 0.0}, {"z", 0.0}}},
              {"orientation", {{"x", 0.0}, {"y", 0.0}, {"z", 0.0}, {"w", 1.0}}}}},
            {"point_stride", stride},
            {"fields", fields},
            {"data", base64Of(data.data(), data.size())}};
}

// Places the camera's frame in the scene. All cameras share the parent "scene", which is what lets
// their clouds be shown together, and the child id has to equal the frame_id of the camera's other
// messages.
json transform(const SunkFrame& frame, const std::string& frameId)
{
    const cv::Affine3d pose = opticalPose(frame.pose);
    const cv::Vec3d t = pose.translation();
    // The quaternion is read as x, y, z, w, with the scalar last.
    const cv::Vec4d q = quaternionOf(pose.rotation());
    return {{"timestamp", timeOf(frame)},
            {"parent_frame_id", "scene"},
            {"child_frame_id", frameId},
            {"translation", {{"x", t[0]}, {"y", t[1]}, {"z", t[2]}}},
            {"rotation", {{"x", q[0]}, {"y", q[1]}, {"z", q[2]}, {"w", q[3]}}}};
}

}  // namespace

std::string topicNameOf(const std::string& camera)
{
    return fileNamePartOf(camera);
}

// Ids run from 1 without gaps, five to a camera: with two cameras the first has 1 to 5, the second
// 6 to 10, and /tf gets 11. Clients subscribe by these ids, so they must stay the same as long as
// the channels are advertised.
std::vector<Channel> channelsOf(const std::vector<std::string>& cameras)
{
    std::vector<Channel> channels;
    std::uint32_t id = 1;
    for (std::size_t camera = 0; camera < cameras.size(); ++camera) {
        const std::string prefix = "/" + topicNameOf(cameras[camera]);
        channels.push_back({id++, prefix + "/depth", ChannelKind::depth, camera, "foxglove.RawImage"});
        channels.push_back({id++, prefix + "/color", ChannelKind::color, camera, "foxglove.CompressedImage"});
        channels.push_back({id++, prefix + "/infrared", ChannelKind::infrared, camera, "foxglove.RawImage"});
        channels.push_back(
            {id++, prefix + "/calibration", ChannelKind::calibration, camera, "foxglove.CameraCalibration"});
        channels.push_back({id++, prefix + "/points", ChannelKind::points, camera, "foxglove.PointCloud"});
    }
    // The camera index 0 is only a filler here, so code that matches channels to frames has to
    // test for the transforms kind first.
    channels.push_back({id, "/tf", ChannelKind::transforms, 0, "foxglove.FrameTransform"});
    return channels;
}

std::string serverInfoMessage(const std::vector<std::string>& cameras, const std::vector<SourceFacts>& facts)
{
    json metadata = json::object();
    // Stops at the shorter of the two lists, so a camera without facts gets no unit entry.
    for (std::size_t camera = 0; camera < cameras.size() && camera < facts.size(); ++camera) {
        // The depth images are in the camera's own unit.
        metadata["/" + topicNameOf(cameras[camera]) + "/depth unit"] =
            cv::format("%g mm", facts[camera].millimetresPerUnit);
    }
    return json{{"op", "serverInfo"},
                {"name", "depth-cloud-viewer"},
                {"capabilities", json::array()},
                {"metadata", metadata},
                {"sessionId", std::to_string(reinterpret_cast<std::uintptr_t>(&metadata))}}
        .dump();
}

std::string advertiseMessage(const std::vector<Channel>& channels)
{
    json list = json::array();
    for (const Channel& channel : channels) {
        // The schema is JSON text within JSON, so dump escapes it as a string; schemaEncoding
        // tells the client how to read it.
        list.push_back({{"id", channel.id},
                        {"topic", channel.topic},
                        {"encoding", "json"},
                        {"schemaName", channel.schemaName},
                        {"schema", schemaOf(channel.kind)},
                        {"schemaEncoding", "jsonschema"}});
    }
    return json{{"op", "advertise"}, {"channels", list}}.dump();
}

std::string statusMessage(StatusLevel level, const std::string& message)
{
    // The level goes out as its number, so the values of StatusLevel are part of what clients see.
    return json{{"op", "status"}, {"level", static_cast<int>(level)}, {"message", message}}.dump();
}

// The stamp counts microseconds, hence the factor: 1500000 becomes 1500000000 ns. The JSON
// timestamps and the time SceneServer hands to its clients both come from here and so agree.
std::uint64_t frameNanoseconds(const SunkFrame& frame)
{
    return frame.pixels.stamp.timestamp * 1000u;
}

// The encodings are fixed labels and the image's type is not checked against them: depth and
// infrared have to be single-channel 16-bit images. Only the transforms have a message for every
// frame, as a pose needs no image.
std::string frameMessage(const Channel& channel, const SunkFrame& frame, const SourceFacts& facts,
                         const std::string& frameId)
{
    switch (channel.kind) {
    case ChannelKind::depth:
        return frame.pixels.depth.empty() ? std::string()
                                          : rawImage(frame, frame.pixels.depth, "16UC1", frameId).dump();
    case ChannelKind::infrared:
        return frame.pixels.infrared.empty() ? std::string()
                                             : rawImage(frame, frame.pixels.infrared, "mono16", frameId).dump();
    case ChannelKind::color: {
        // A frame that has an infrared image sends nothing on the colour channel, even if its
        // colour image is filled.
        if (frame.pixels.color.empty() || !frame.pixels.infrared.empty()) {
            return {};
        }
        std::vector<unsigned char> jpeg;
        // Colour is compressed with loss, unlike depth and infrared, whose values go out exactly
        // as they are.
        cv::imencode(".jpg", frame.pixels.color, jpeg, {cv::IMWRITE_JPEG_QUALITY, 90});
        return json{{"timestamp", timeOf(frame)},
                    {"frame_id", frameId},
                    {"data", base64Of(jpeg.data(), jpeg.size())},
                    {"format", "jpeg"}}
            .dump();
    }
    case ChannelKind::calibration:
        return frame.pixels.depth.empty() ? std::string() : calibration(frame, facts, frameId).dump();
    case ChannelKind::points:
        return frame.cloud.cloud.empty() ? std::string() : pointCloud(frame, facts, frameId).dump();
    case ChannelKind::transforms:
        return transform(frame, frameId).dump();
    }
    return {};
}

// The request starts out as refused and changes its kind only after everything in the message was
// read. A caller has to look at kind first: a message whose second subscription is malformed is
// refused but still holds the first one in its list.
ClientRequest parseClientMessage(const std::string& text)
{
    ClientRequest request;
    // With exceptions switched off, bad text gives a discarded value instead of a throw.
    const json message = json::parse(text, nullptr, false);
    if (message.is_discarded() || !message.is_object()) {
        request.problem = "not a JSON object";
        return request;
    }
    const auto op = message.find("op");
    // Checked by hand because the conversion to a string below stands outside the try and would
    // throw out of the function for an op that is no string.
    if (op == message.end() || !op->is_string()) {
        request.problem = "no op";
        return request;
    }
    const std::string name = *op;
    try {
        if (name == "subscribe") {
            // A missing key or a value of the wrong type throws a json::exception, which ends in
            // the catch below. An empty list is a valid subscribe that asks for nothing.
            for (const json& subscription : message.at("subscriptions")) {
                request.subscriptions.emplace_back(subscription.at("id").get<std::uint32_t>(),
                                                   subscription.at("channelId").get<std::uint32_t>());
            }
            request.kind = ClientRequest::Kind::subscribe;
        } else if (name == "unsubscribe") {
            request.unsubscriptions = message.at("subscriptionIds").get<std::vector<std::uint32_t>>();
            request.kind = ClientRequest::Kind::unsubscribe;
        } else {
            // The kind is left at refused, its initial value; only the reason is added.
            request.problem = "this server only publishes: " + name + " is not taken";
        }
    } catch (const json::exception&) {
        request.kind = ClientRequest::Kind::refused;
        request.problem = "a malformed " + name;
    }
    return request;
}
