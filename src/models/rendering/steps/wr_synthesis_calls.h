#pragma once

#include <memory>

#include <QString>

#include "zeriradizu_singing_v3.grpc.pb.h"

namespace zerlin {

class FragmentFeature;

/// The four calls of the synthesis service, one step of one fragment each. Stateless; worker-pool
/// threads, any number at once. Each blocks for its call, at most 30 s. Each does nothing when the
/// fragment already holds its reply; on failure it writes the error code, the gRPC status code and
/// text and leaves the fragment unchanged; on success it touches none of them.
class WRSynthesisCalls final {
public:
    using StubPtr = std::shared_ptr<ZW::Singing::ZeriradizuSinging::Stub>;

    /// A sung fragment's base metadata (phone timing and pitch).
    void RequestBaseMetaData(QString request_id, StubPtr stub, std::shared_ptr<FragmentFeature>& fragment,
                             int& error_code, int& grpc_code, QString& error_text) const;
    /// A rap fragment's metadata; it goes to the base-metadata endpoint (the caller passes that stub).
    void RequestRapMetaData(QString request_id, StubPtr stub, std::shared_ptr<FragmentFeature>& fragment,
                            int& error_code, int& grpc_code, QString& error_text) const;
    /// Addition metadata (energy and breath); needs the metadata reply.
    void RequestAdditionMetaData(QString request_id, StubPtr stub, std::shared_ptr<FragmentFeature>& fragment,
                                 int& error_code, int& grpc_code, QString& error_text) const;
    /// The rendered wave; needs the metadata and addition metadata replies.
    void RequestWaveData(QString request_id, StubPtr stub, std::shared_ptr<FragmentFeature>& fragment,
                         int& error_code, int& grpc_code, QString& error_text) const;
};

}   // namespace zerlin
