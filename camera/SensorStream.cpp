/*
 * Holds one OpenNI2 stream from create through start and nextFrame to destroy, which gives back
 * the kept frame before the stream.
 */
#include "SensorStream.h"

bool SensorStream::create(OniDeviceHandle device, OniSensorType sensor)
{
    OniStreamHandle stream = nullptr;
    if (device == nullptr || oniDeviceCreateStream(device, sensor, &stream) != ONI_STATUS_OK) {
        return false;
    }
    stream_ = OniStream(stream);
    running_ = false;
    return true;
}

bool SensorStream::start()
{
    running_ = stream_ && oniStreamStart(stream_.get()) == ONI_STATUS_OK;
    return running_;
}

void SensorStream::stop()
{
    if (stream_) {
        oniStreamStop(stream_.get());
    }
    running_ = false;
}

OniFrameRef SensorStream::nextFrame(int waitMs) const
{
    OniStreamHandle stream = stream_.get();
    int readyIndex = -1;
    // The wait comes first because oniStreamReadFrame blocks until a frame arrives, with no limit
    // of its own. A null stream is turned away before either call.
    if (stream == nullptr || oniWaitForAnyStream(&stream, 1, &readyIndex, waitMs) != ONI_STATUS_OK) {
        return {};
    }
    OniFrame* frame = nullptr;
    if (oniStreamReadFrame(stream, &frame) != ONI_STATUS_OK) {
        return {};
    }
    return OniFrameRef(frame);
}

void SensorStream::destroy()
{
    kept_.reset();
    stream_.reset();
    running_ = false;
}
