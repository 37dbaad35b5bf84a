#ifndef RASPISTREAMCOMMUNICATIONSTACK_H
#define RASPISTREAMCOMMUNICATIONSTACK_H

#include "Communication/communicationstack.h"
#include "Communication/nodestatecontext.h"

#include <cstdint>

namespace KelCore {
namespace Communication {
class IComObject;
}
namespace Tracing {
class ITraceSink;
}
} // namespace KelCore

namespace KelHid {
class IHIDPacketFormatter;
}

namespace KelRasPi {

// The channels of the evaluation module as one stack: the control HID
// interface first; once it is open, the module HID interface and the control
// stream; once the module interface is open, the module stream, which gets the
// I2C configuration every time it opens. Closing propagates the same way.
class RasPiStreamCommunicationStack : public KelCore::Communication::CommunicationStack
{
    Q_OBJECT

public:
    explicit RasPiStreamCommunicationStack(QObject* parent = nullptr);
    ~RasPiStreamCommunicationStack() override;

    void initialize(uint16_t productId, uint8_t i2cAddress, KelCore::Communication::IComObject* configObject,
                    KelCore::Tracing::ITraceSink* controlTracer, KelCore::Tracing::ITraceSink* moduleTracer,
                    bool withRegisterCache);
    void setActive(bool active);
    void deinitialize();

    bool isInitialized() const { return itsIsInitialized; }
    uint8_t i2cAddress() const { return itsI2cAddress; }

public slots:
    int onCheckControlStreamState(KelCore::Communication::NodeStateContext* stateContext);
    int onCheckModuleStreamState(KelCore::Communication::NodeStateContext* stateContext);
    void onControlHidStateChanged(KelCore::Communication::NodeStateContext context, int previousState,
                                  int currentState);
    void onControlStreamStateChanged(KelCore::Communication::NodeStateContext context, int previousState,
                                     int currentState);
    void onModuleHidStateChanged(KelCore::Communication::NodeStateContext context, int previousState,
                                 int currentState);
    void onModuleStreamStateChanged(KelCore::Communication::NodeStateContext context, int previousState,
                                    int currentState);

private:
    int checkStream(KelCore::Communication::NodeStateContext* stateContext);
    void activate(const char* nodeName, bool active);

    bool itsIsInitialized;
    uint8_t itsI2cAddress;
    KelCore::Communication::IComObject* configObject;
    KelHid::IHIDPacketFormatter* itsControlFormatter;
    KelHid::IHIDPacketFormatter* itsModuleFormatter;
    QList<QMetaObject::Connection> itsConnections;
};

} // namespace KelRasPi

#endif // RASPISTREAMCOMMUNICATIONSTACK_H
