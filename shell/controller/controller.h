/*
 * Joins three callers to one ParameterModel: the host through the edit controller interface, the
 * editor through EditorBridge, and the processor's display packets through the data exchange
 * receiver. A packet arrives only after queueOpened has accepted its queue; receivePacket then
 * puts its raw values into the model and keeps the packet itself for readSpectrumSnapshot. Closing
 * the queue withdraws that stored packet. The packet and its validity flag share one mutex, while
 * the flag for the accepted queue relies on the main thread alone.
 */
#pragma once

#include <atomic>
#include <mutex>

#include "params/parameter_model.h"
#include "public.sdk/source/vst/vsteditcontroller.h"
#include "shell/controller/editor_bridge.h"
#include "shell/protocol/spectrum_packet.h"
#include "vst3_layer/data_exchange/data_exchange.h"

namespace veyra::kest {

// The edit controller: the 57 host parameters, their text, the saved state,
// the editor bridge and the reception of display packets. Every call runs on
// the host's main thread.
class Controller : public Steinberg::Vst::EditController,
                   public Steinberg::Vst::IDataExchangeReceiver,
                   public EditorBridge {
public:
    Controller();
    ~Controller() override;

    // The module factory stores this as a plain function pointer when the class is registered, so
    // it has to stay static and keep this signature.
    static Steinberg::FUnknown* createInstance(void* context);

    // IPluginBase
    Steinberg::tresult PLUGIN_API initialize(Steinberg::FUnknown* context) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API terminate() SMTG_OVERRIDE;

    // IEditController
    Steinberg::tresult PLUGIN_API setComponentState(Steinberg::IBStream* state) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API setState(Steinberg::IBStream* state) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API getState(Steinberg::IBStream* state) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API getParameterInfo(Steinberg::int32 paramIndex,
                                                   Steinberg::Vst::ParameterInfo& info) SMTG_OVERRIDE;
    Steinberg::Vst::ParamValue PLUGIN_API getParamNormalized(Steinberg::Vst::ParamID id) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API setParamNormalized(Steinberg::Vst::ParamID id,
                                                     Steinberg::Vst::ParamValue value) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API getParamStringByValue(Steinberg::Vst::ParamID id,
                                                        Steinberg::Vst::ParamValue normalized,
                                                        Steinberg::Vst::String128 string) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API getParamValueByString(Steinberg::Vst::ParamID id, Steinberg::Vst::TChar* string,
                                                        Steinberg::Vst::ParamValue& normalized) SMTG_OVERRIDE;
    Steinberg::Vst::ParamValue PLUGIN_API normalizedParamToPlain(Steinberg::Vst::ParamID id,
                                                                 Steinberg::Vst::ParamValue value) SMTG_OVERRIDE;
    Steinberg::Vst::ParamValue PLUGIN_API plainParamToNormalized(Steinberg::Vst::ParamID id,
                                                                 Steinberg::Vst::ParamValue value) SMTG_OVERRIDE;
    Steinberg::IPlugView* PLUGIN_API createView(Steinberg::FIDString name) SMTG_OVERRIDE;

    // IConnectionPoint
    Steinberg::tresult PLUGIN_API notify(Steinberg::Vst::IMessage* message) SMTG_OVERRIDE;

    // IDataExchangeReceiver (main thread; see spectrum_reception.cpp)
    void PLUGIN_API queueOpened(Steinberg::Vst::DataExchangeUserContextID userContextID, Steinberg::uint32 blockSize,
                                Steinberg::TBool& dispatchOnBackgroundThread) SMTG_OVERRIDE;
    void PLUGIN_API queueClosed(Steinberg::Vst::DataExchangeUserContextID userContextID) SMTG_OVERRIDE;
    void PLUGIN_API onDataExchangeBlocksReceived(Steinberg::Vst::DataExchangeUserContextID userContextID,
                                                 Steinberg::uint32 numBlocks, Steinberg::Vst::DataExchangeBlock* blocks,
                                                 Steinberg::TBool onBackgroundThread) SMTG_OVERRIDE;

    // EditorBridge
    void retainOwner() override;
    void releaseOwner() override;
    float getRaw(std::size_t index) const override;
    double getNormalized(std::size_t index) const override;
    std::wstring displayValue(std::size_t index) const override;
    bool beginGesture(std::size_t index) override;
    bool editNormalized(std::size_t index, double value) override;
    bool editRaw(std::size_t index, float value) override;
    bool endGesture(std::size_t index) override;
    bool readSpectrumSnapshot(SpectrumPacket& out) const override;

    // IDataExchangeReceiver is not an interface that EditController knows of, so a host asking for
    // it can be answered only from this override.
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) SMTG_OVERRIDE;
    // EditController and IDataExchangeReceiver both bring in addRef and release. The macro
    // forwards them to EditController's, so one count governs the object whichever interface
    // pointer is held.
    REFCOUNT_METHODS(EditController)

private:
    // Runs after receivePacket has replaced the model's raw values, and is skipped when the model
    // refuses them.
    void synchronizeSdk();
    void spectrumEnabled(bool on);
    bool publishManualRaw(std::size_t index, float raw);
    // Validates one packet and, when it passes, takes it over; false (and
    // nothing changed) when it is refused.
    bool receivePacket(const SpectrumPacket& packet);

    ParameterModel model;
    // Mutable: reading a snapshot first delivers blocks waiting for the main thread.
    mutable Steinberg::Vst::DataExchangeReceiverHandler handler;
    std::atomic<std::int32_t> ownerCount{0};
    // Guards latestPacket and packetValid, which have to change together. Mutable because the
    // const readSpectrumSnapshot reads them.
    mutable std::mutex packetMutex;
    // Meaningful only while packetValid is true. It may hold peaks without display arrays, so a
    // reader has to look at its flags first.
    SpectrumPacket latestPacket{};
    // Set by a packet that carries peaks or display data, and cleared when the queue closes, so
    // that the last picture does not outlive its source.
    bool packetValid = false;
    // Decided in queueOpened from the block size and the user context; while it is false, arriving
    // blocks are dropped. Not covered by packetMutex.
    bool queueAccepted = false;
};

}  // namespace veyra::kest
