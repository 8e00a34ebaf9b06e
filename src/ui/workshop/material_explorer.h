#pragma once
// The material explorer: the panel of a material builder. Colour tiles (one per colour
// property) open swatch panels in the bottom area; arrows step through the patterns; a slider
// sets the tiling; Apply makes the current look the panel's baseline, Revert returns to it,
// and hiding the panel reverts what was not applied. A locked pattern may be previewed; Apply
// needs its unlock (a rewarded video, for this gun).
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/show_hidable.h"
#include "core/undo_command.h"
#include "engine/core/event.h"
#include "engine/core/object.h"
#include "materials/material_builds.h"
#include "ui/workshop/material_slot_explorer.h"

class MaterialBuilder;

namespace kx {
class Camera;
class MeshRenderer;
class SceneObject;
namespace ui {
class Button;
class Image;
class Slider;
class Text;
}  // namespace ui
}  // namespace kx

namespace MaterialExplorer {

class ColorSwatchPanel;
class MaterialExplorerPanel;

class IRadioTile {
 public:
  virtual ~IRadioTile() = default;
  virtual kx::Event<IRadioTile*>& OnClick() = 0;
  virtual bool selected() const = 0;
  virtual bool interaction() const = 0;
  virtual void SetInteraction(bool value) = 0;
  // Opens or closes the tile; onFinished runs once its swatch panel has finished moving.
  virtual void SetSelected(bool selected, std::function<void()> onFinished) = 0;
};

class IColorSwatchPanelProvider {
 public:
  virtual ~IColorSwatchPanelProvider() = default;
  // A pooled panel that is not still hiding, or null.
  virtual ColorSwatchPanel* GetColorSwatchPanel() = 0;
  virtual void ReturnColorSwatchPanel(ColorSwatchPanel* panel) = 0;
};

// What the explorer needs of the build panel: the bottom area it shares with the part list,
// and the workshop's back stack.
class IBottomArea {
 public:
  virtual ~IBottomArea() = default;
  virtual bool BottomClear() const = 0;
  // Hides whatever uses the bottom area so that `user` can use it.
  virtual void RequestToClearBottom(MaterialExplorerPanel& user) = 0;
  virtual void AddToBackStack(std::shared_ptr<UndoCommand> command) = 0;
  // Shows or hides the build panel's colour backdrop (its "ContentColors" object).
  virtual void SetContentColorsActive(bool active) {}
};

// A swatch of a palette; a tap raises OnClicked.
class ColorTileUI : public kx::Component {
  KX_COMPONENT_NAMED(ColorTileUI, "MaterialExplorer::ColorTileUI")
 public:
  kx::Event<ColorTileUI*> OnClicked;
  kx::Ref<kx::SceneObject> selectedEffectGo;
  kx::Ref<kx::ui::Image> displayImg;
  kx::Ref<kx::ui::Button> button;
  kx::Ref<kx::SceneObject> lockBadge;

  kx::Color color() const;
  void SetColor(const kx::Color& c);
  bool selected() const;
  void SetSelected(bool value);
  void SetLocked(bool locked);
  void Click() { OnClicked.Raise(this); }

  void VisitFields(kx::FieldVisitor& v) override;

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  kx::ListenerId clickId_ = 0;
};

// The palette of one colour property, in the bottom area.
class ColorSwatchPanel : public ShowHidable {
  KX_COMPONENT_NAMED(ColorSwatchPanel, "MaterialExplorer::ColorSwatchPanel")
 public:
  kx::Event<int> OnSelectionChanged;
  kx::Ref<kx::SceneObject> colorTileUiTemplate;
  kx::Ref<kx::SceneObject> content;
  kx::Ref<kx::ui::Text> title;

  // A different array remakes the tiles.
  void SetColors(const std::vector<IColorItem*>& colors);
  const std::vector<IColorItem*>& Colors() const { return colors_; }
  int Selected() const { return _selected; }
  // Ignored when negative, unchanged or beyond the tiles.
  void SetSelected(int index);
  const std::vector<kx::Ref<ColorTileUI>>& Tiles() const { return _colorTileUis; }

  void VisitFields(kx::FieldVisitor& v) override;
  void Validate(kx::ValidationReport& report) override;

 private:
  void OnTileClicked(ColorTileUI* tile);
  int _selected = -1;
  std::vector<kx::Ref<ColorTileUI>> _colorTileUis;
  std::vector<IColorItem*> colors_;
};

// A colour tile: shows the current colour of one property and opens its swatch panel.
class ColorPatternUI : public kx::Component, public IRadioTile {
  KX_COMPONENT_NAMED(ColorPatternUI, "MaterialExplorer::ColorPatternUI")
 public:
  static constexpr const char* COLOR_PROPERTY = "_Color";
  kx::Ref<kx::SceneObject> selectedGm;
  kx::Ref<kx::ui::Image> colorImage;  // the tile's colour preview
  kx::Ref<kx::ui::Button> button;
  kx::Ref<kx::ui::Text> label;

  kx::Event<IRadioTile*>& OnClick() override { return onClick_; }
  bool selected() const override { return _selected; }
  bool interaction() const override { return interaction_; }
  void SetInteraction(bool value) override { interaction_ = value; }
  void SetSelected(bool selected, std::function<void()> onFinished) override;

  // The build, while its owner (the material builder) lives.
  IColorBuild* colorBuild() const { return buildOwner_ ? _colorBuild : nullptr; }
  void SetColorBuild(IColorBuild* build, kx::Object* owner);
  void SetProvider(MaterialExplorerPanel* provider) { provider_.Reset(provider); }
  ColorSwatchPanel* SwatchPanel() const { return _colorSwatchPanel.Get(); }
  // The name its swatch panel shows ("COLOUR 1").
  void SetDisplayName(const std::string& name);
  void OnClickButton();

  void VisitFields(kx::FieldVisitor& v) override;

 protected:
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  void ShowColour(int index);
  void OnSwatchChosen(int index);
  kx::Event<IRadioTile*> onClick_;
  std::string displayName_;
  kx::Ref<MaterialExplorerPanel> provider_;
  bool interaction_ = true;
  IColorBuild* _colorBuild = nullptr;
  kx::Ref<kx::Object> buildOwner_;
  kx::ListenerId buildListener_ = 0, swatchListener_ = 0, clickId_ = 0;
  bool _selected = false;
  kx::Ref<ColorSwatchPanel> _colorSwatchPanel;
};

class MaterialExplorerPanel : public ShowHidable, public IColorSwatchPanelProvider, public IMaterialSlotExplorer {
  KX_COMPONENT_NAMED(MaterialExplorerPanel, "MaterialExplorer::MaterialExplorerPanel")
 public:
  enum class ProgressState { None = 0, Modified = 1, Saved = 2 };
  static constexpr const char* TEXTURE_SCALE_PROP = "_PatternTiling";
  static constexpr const char* kPreviewCameraTag = "MaterialCamera";
  static constexpr const char* kNoBuilder = "you have to set material builder before show";
  static constexpr const char* UNLOCK_TITLE = "UNLOCK PATTERN?";
  static constexpr const char* UNLOCK_MESSAGE = "Do you want to watch video to unlock selected pattern?";

  // Wraps a build: Dirty against its own baseline, Save takes a new baseline, Revert returns
  // to it; the wrapped build is never saved.
  class ColorBuildDecorator {
   public:
    explicit ColorBuildDecorator(IColorBuild* build) : build_(build), committed_(build->selected()) {}
    IColorBuild* Build() const { return build_; }
    bool Dirty() const { return build_->selected() != committed_; }
    void Save() { committed_ = build_->selected(); }
    void Revert() { build_->SetSelected(committed_); }
    int committed() const { return committed_; }

   private:
    IColorBuild* build_;
    int committed_;
  };
  class TextureBuildDecorator {
   public:
    explicit TextureBuildDecorator(ITextureBuild* build)
        : build_(build), committed_(build->Selected()), committedScale_(build->TexScale()) {}
    ITextureBuild* Build() const { return build_; }
    bool Dirty() const { return build_->Selected() != committed_ || build_->TexScale() != committedScale_; }
    void Save() {
      committed_ = build_->Selected();
      committedScale_ = build_->TexScale();
    }
    void Revert() {
      build_->SetSelected(committed_);
      build_->SetTexScale(committedScale_);
    }
    int committed() const { return committed_; }

   private:
    ITextureBuild* build_;
    int committed_;
    float committedScale_;
  };

  kx::Event<MaterialExplorerPanel*> OnCompleteUseBottomSpace;

  kx::Ref<kx::MeshRenderer> textureMeshRenderer;
  kx::Ref<kx::SceneObject> colorTemplate;
  kx::Ref<kx::SceneObject> tileParent;
  std::vector<kx::Ref<ColorSwatchPanel>> colorSwatchPanels;
  kx::Ref<kx::ui::Button> applyBtn, revertBtn, unlockBtn, upBtn, downBtn;
  kx::Ref<kx::SceneObject> lockEffectGO;
  std::vector<kx::Ref<kx::SceneObject>> _tileTransform;
  kx::Ref<kx::SceneObject> _priceGroup;
  kx::Ref<kx::ui::Slider> _TextureScale;
  kx::Ref<kx::ui::Text> patternName;
  kx::Ref<kx::SceneObject> previewWindow;  // the screen area the preview camera fills
  kx::Ref<kx::Camera> previewCamera;        // tagged "MaterialCamera"; looks at the preview

  // The build panel's side; null while there is none. One that is a scene object reads as
  // none once it is destroyed.
  void SetBottomArea(IBottomArea* bottom);
  IBottomArea* BottomArea() const;

  MaterialBuilder* GetMaterialBuilder() const { return _materialBuilder.Get(); }
  // Reverts the previous builder's unapplied changes first; a builder attached while the
  // panel is hiding waits for the hide.
  void SetMaterialBuilder(MaterialBuilder* builder);

  // The build panel's hook: a material slot is an item's material builder.
  bool IsMaterialSlot(const IPartBuild* slot) const override;
  void SetMaterialBuilder(IPartBuild* slot) override;
  IShowHideable& ExplorerPanel() override { return *this; }

  std::optional<int> Selected() const { return _selected; }
  void SetSelected(std::optional<int> index);
  bool Dirty() const;
  std::optional<ProgressState> CurrentProgressState() const { return _progressState; }
  void SetCurrentProgressState(ProgressState state);
  void RefreshState();

  const std::vector<IRadioTile*> Tiles() const;
  ITextureBuild* TextureBuild() const;
  std::vector<IColorBuild*> ColorBuilds() const;

  // Show: a builder must be attached (throws std::logic_error(kNoBuilder)); a show asked for
  // during a hide runs when the hide has finished. Hide: reverts unapplied changes at once.
  void Show(bool animate, std::function<void()> onFinished = {}) override;
  void Hide(bool animate, std::function<void()> onFinished = {}) override;
  // Shows the panel for `builder`, after any hide in progress.
  void ShowFor(MaterialBuilder* builder, bool animate = true, std::function<void()> onFinished = {});
  // Closes the panel and reverts it at once (Finish, leaving build mode).
  void CloseAndRevert();

  // Button actions.
  void NextPattern();
  void PreviousPattern();
  void OnTilingChanged(float value);
  void Save();
  void Revert();
  void Unlock();
  bool SelectedPatternLocked() const;

  ColorSwatchPanel* GetColorSwatchPanel() override;
  void ReturnColorSwatchPanel(ColorSwatchPanel* panel) override;

  void VisitFields(kx::FieldVisitor& v) override;
  void Validate(kx::ValidationReport& report) override;
  void DumpState(nlohmann::json& state) const override;

 protected:
  void OnEnable() override;
  void OnDisable() override;
  void OnShowCompleted() override;
  // Keeps the preview camera's viewport on the preview window.
  void OnLateFrame() override;

 private:
  // The preview rig, found by its camera's tag when not authored.
  void FindRig();
  void Attach(MaterialBuilder* builder);
  void Detach();
  void SetUpTiles();
  void RefreshPreview();
  void RefreshButtons();
  void OnTileClick(IRadioTile* tile);
  void OnBuildChanged(int);
  void EnableTiles();
  bool BuilderAlive() const;

  IBottomArea* bottom_ = nullptr;
  bool bottomTracked_ = false;
  std::weak_ptr<kx::LifeToken> bottomLife_;
  std::optional<ProgressState> _progressState;
  std::vector<kx::Ref<ColorPatternUI>> _tileList;
  kx::Ref<MaterialBuilder> _materialBuilder;
  std::vector<ColorBuildDecorator> _colorBuilds;
  std::optional<TextureBuildDecorator> _textureBuild;
  std::vector<std::pair<IColorBuild*, kx::ListenerId>> colourListeners_;
  std::pair<ITextureBuild*, kx::ListenerId> patternListener_{nullptr, 0};
  std::optional<int> _selected;
  struct PendingShow {
    kx::Ref<MaterialBuilder> builder;
    bool animate = true;
    std::function<void()> onFinished;
  };
  std::optional<PendingShow> pendingShow_;
  std::vector<kx::ListenerId> buttonListeners_;
};

}  // namespace MaterialExplorer
