#pragma once
#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

#include "models/model_provider_interface.h"
#include "models/template_work_info.h"

namespace zerlin {

/// Provider kind 4: unpacks the built-in template works into the data root on request,
/// answers one record per template and copies the built-in audio tag. Lives on its own
/// thread; reached only through SnReqLoadTemplateWorksByResource.
class ResourceProvider final : public ModelProviderInterface {
    Q_OBJECT
public:
    explicit ResourceProvider(QObject* parent = nullptr);
    ~ResourceProvider() override;

    /// Reads the description (a JSON array) into `records`, skipping templates whose folder
    /// or ".zrlp3" file is missing under `unpacked_dir`. False for a document that is not an
    /// array or an element without "name".
    static bool ParseTemplateConfig(const QByteArray& json, const QString& unpacked_dir,
                                    QList<std::shared_ptr<TemplateWorkInfo>>& records);
    /// Copies the built-in audio tag into the AI-tag folder when it is not there yet.
    static void CopyAiTagAudio();

public slots:
    void SlThreadInit() override;
    /// Answers SnRepLoadTemplateWorksSuccessByResource, sorted by "sort"; nothing when the
    /// description is missing or invalid.
    void SlLoadTemplateWorks();
};

}  // namespace zerlin
