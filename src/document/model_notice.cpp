/*
 * Routes notices told without a document at hand. A process-wide atomic pointer names the document
 * that passes them on; while it is null, the singleton emits them itself, Applying before Changed
 * as a document does.
 */
#include "document/model_notice.h"

#include <atomic>

#include "document/document.h"

namespace zerlin {

namespace {

std::atomic<Document*>& Relay() {
    static std::atomic<Document*> relay{nullptr};
    return relay;
}

}  // namespace

ModelNotices::ModelNotices(QObject* parent) : QObject(parent) {
    // Listeners on other threads get the notice queued.
    qRegisterMetaType<ModelNotice>();
}

void ModelNotices::Tell(const ModelNotice& notice) {
    // The acquire pairs with the release in RelayThrough, so a thread that sees the pointer also
    // sees the document as it was set up before.
    if (Document* document = Relay().load(std::memory_order_acquire)) {
        document->Tell(notice);
        return;
    }
    ModelNotices* notices = GetInstance();
    emit notices->Applying(notice);
    emit notices->Changed(notice);
}

void ModelNotices::RelayThrough(Document* document) { Relay().store(document, std::memory_order_release); }

bool ModelNotices::RelaysThrough(const Document* document) {
    return Relay().load(std::memory_order_acquire) == document;
}

// Clears the relay only if it still names this document; one registered later stays in place.
void ModelNotices::StopRelayingThrough(const Document* document) {
    Document* expected = const_cast<Document*>(document);
    Relay().compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel);
}

}  // namespace zerlin
