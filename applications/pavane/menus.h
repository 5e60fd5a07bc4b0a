// The player's remote-driven menus: the list chooser and number entry, the
// menu core (panel, display lists, channel and input stepping, volume, the
// key actions), the main menu and the second-level menus for video,
// inputs, outputs, picture, captions, genlock, settings and error
// statistics. Everything here runs on the remote-control task, except the
// message display list, which the video control task uses too. The audio
// side (the player's audio stream and the audio menus) is menu_audio.h;
// the flatten cache of program contexts is menu_flatten.h.
#pragma once

#include <cstdint>

#include "QVPixMap.h"
#include "UtilText.h"
#include "qv_errors.h"
#include "qv_rect.h"

struct DL;
struct DLE;

extern "C" {

// --- Remote key codes the menus act on --------------------------------------
enum : std::int32_t {
  MENU_KEY_DIGIT0 = 48, MENU_KEY_DIGIT9 = 57, MENU_KEY_OK = 257, MENU_KEY_GUIDE = 258,
  MENU_KEY_CHDOWN = 263, MENU_KEY_LAST = 264, MENU_KEY_VOLDOWN = 265, MENU_KEY_EXIT = 267,
  MENU_KEY_MENU = 271, MENU_KEY_CHUP = 277, MENU_KEY_VOLUP = 279, MENU_KEY_POINTER_MOVED = 1024,
  MENU_KEY_POINTER_CLICK = 1025, MENU_KEY_POINTER_MENU = 1026, MENU_KEY_NONE = 65535,
};
// What a chooser returns when the user left without a choice.
inline constexpr std::uint32_t kMenuNoChoice = 65535;

// --- List chooser, main-menu navigator and number entry ---------------------
inline constexpr int kChooseMaxItems = 40;

struct Choose {
  DLE* chooseDLE;            // the entry whose pixmap shows the list (the caller's)
  const char* const* chooseList;  // item texts, the caller's
  std::int32_t chooseListSize;    // 1 to 40
  utilFont* chooseFont;
  std::int32_t chooseCurrent;     // highlighted item
};

// The chooser colour table; the main-menu pixmap uses it too.
extern std::uint32_t chooseClut[256];

Choose* ChooseCreate(DLE* dle, const char* const* list, std::int32_t listSize, std::int32_t current);
// The chosen index, or kMenuNoChoice.
std::uint32_t ChooseRun(Choose* choose);
int ChooseDestroy(Choose* choose);
// Main menu: the chosen item 1 to 11, or 0 when left.
std::int32_t ChooseParams(std::uint8_t* firstTime);
void SetCornerRectangles(std::int32_t item, QV_RECT* left, QV_RECT* top, QV_RECT* right, QV_RECT* bottom);
void FillCornerRectangles(std::int32_t item, std::uint32_t colour);
// The entered number (0 or more), or -1 when cancelled.
std::int32_t SetParamUsingRemote(void);
// 0 (and *index the chosen item or kMenuNoChoice), or illegalOperationError
// when the parameter list is already shown (index unchanged).
ErrCode CreateAndChooseMenuParams(const char* const* list, std::int32_t listSize, std::uint32_t* index);

// --- Menu core ---------------------------------------------------------------
// Input sources.
enum : std::int32_t {
  INPUT_SPI = 1, INPUT_ASI1 = 2, INPUT_ASI2 = 3, INPUT_DIGITAL_TUNER = 4, INPUT_DISK = 5,
  INPUT_SVIDEO = 6, INPUT_CSPT = 7, INPUT_ANALOG_TUNER = 8, INPUT_ARIB = 9, INPUT_AUDIO1 = 10,
  INPUT_AUDIO3 = 12,
};
inline constexpr int kInputWords = 13;
inline constexpr const char* kStreamsDirectory = "/udma/streams/";
inline constexpr int kStreamsPage = 20;

// The five display lists of the menus: panel, stream chooser, message box,
// main menu and parameter chooser (null before UIInit).
extern DL* dl;
extern DL* dlMenu;
extern DL* dlMessage;
extern DL* dlMainMenu;
extern DL* dlParams;

extern std::int32_t inputSource;
// The menus' copy of the source-type table handed to UIInit, by input.
extern std::uint32_t menuSrcTypes[kInputWords];
extern std::uint8_t CurrentVideoState;
extern std::uint8_t demoHide;
extern std::uint8_t uiLockDisplay;
extern char streamFile[256];
extern std::int32_t ARACnt;

struct DOLBYAC3Param;
struct AACParam;
struct MPEGParam;
struct PROLOGICParams;
struct BASSParams;

void UIInit(const AACParam* aac, const DOLBYAC3Param* ac3, const MPEGParam* mpg, const PROLOGICParams* pl2,
            const BASSParams* bass, std::uint32_t* inputEnable, std::uint32_t* srcTypeTable);
int UITerminate(void);

void UIPanelClearAndPrintString1stLine(const char* text);
void UIPrintString2ndLine(const char* text);
void UIPrintString3rdLine(const char* text);
void UIGetPanelXY(std::int32_t* x, std::int32_t* y);
// The panel pixmap (null before UIInit), for drawing and tests.
QVPixMap* UIPanelPixMap(void);

void SwitchToUIDisplayList(void);
void SwitchToMenuDisplayList(void);
// kind 0: input information, nonzero: error information; each class can be
// switched off in the maker settings block.
void SwitchToMessageDisplayList(std::int32_t kind, const char* text);

// Fills up to 20 paths and a null; the caller frees every string (free()).
void ReadStreamsDir(char* list[kStreamsPage + 1]);
char* strntolower(char* destination, const char* source, std::size_t size);

void UINumberButton(std::int32_t digit);
std::int32_t ClearNumberIfAny(std::int32_t number);
void UIEnter(std::int32_t number);
std::int32_t UIInputNext(void);
void UITVOrVCR(void);
char* UIGetChannelString(char* buffer);
void UIChannelUp(void);
void UIChannelDown(void);
void UIChannelPrevious(void);
void UIVolumeUp(void);
void UIVolumeDown(void);
void UIMute(void);
void rampVolume(void);
void UIInfo(void);
void UIHelp(void);
void UIGuide(void);
void UIMouseMenu(void);
void UIExit(void);
void UIPower(void);
void UILock(void);
void UIBuy(void);
void UIWWW(std::int32_t number);
void UIStop(void);
void UIPlay(void);
void UIRewind(void);
void UIFastForward(void);
void VideoErrorRecovery(void);
void UIWarningTVMode(void);
void UIWarningCableMode(void);
void UIWarningPCMode(void);
std::int32_t myScanProc(std::int32_t event, std::int32_t ignored, const char* name, std::int32_t value);
std::int32_t RVP_StartContext(std::uint32_t ignored);
std::int32_t RVP_ResumeContext(std::uint32_t ignored);
std::int32_t UIIsDssStream(void);

// --- Video parameter menus --------------------------------------------------
void SelectVideoParams(void);
void SetVideoParams(std::uint32_t index);
void AuxSetting(void);
void DeinterlaceAlgorithmMenu(void);
void VideoPhase(void);
void TakeVideoSnapshot(void);
void VideoDownscaleSharpness(void);
std::int32_t SetVideoSharpness(void);
void VideoRedZoneFrames(void);
void PCRMinChannelBufferFullness(void);
void VideoCleanTransition(void);
void FrozenVideoFrames(void);
void FrozenVideoTime(void);
void GoodVideoCleanTransitionPercent(void);
void VideoDelay(void);
void SeamlessSwitching(void);
void ForceWideQVVideoDelayRange(void);
void VideoSuperDoubleField(void);
void ShowVideoEarly(void);
void VideoSeamlessMode(void);
void VideoSmallMemory(void);
void VideoUseAsync(void);
void VideoUseFlatten(void);

// --- Input, output, picture, caption, genlock and settings menus ------------
extern std::int32_t curBrightness;
extern std::int32_t curContrast;
extern std::int32_t curColor;
extern std::int32_t curTint;
extern std::int32_t curVertPos;
extern std::int32_t curHorPos;
extern std::uint32_t outputSelect;
extern std::uint8_t bErrorServiceInited;

void SelectInputParams(void);
void SelectOutputParams(void);
void SelectPictureParams(void);
void SelectSaveParams(void);
void SelectCC(void);
void SelectCCType(void);
void SelectCCService(void);
void SelectGL(void);
void UISetBackGroundColor(void);
std::int32_t SelectProgramInformations(void);
std::int32_t SelectInputInformations(void);
std::int32_t SelectErrorInformations(void);
void ChangeInputSource(std::int32_t index);
void ChangeOutputSelect(std::uint32_t choice);
void UISetBrightness(void);
void UISetContrast(void);
void UISetColor(void);
void UISetTint(void);
void UISetNormalColor(void);
void DrawHorizontalScrollBar(std::int32_t value, std::int32_t min, std::int32_t max, std::int32_t label);
std::int32_t UIUserInteractiveCycle(void);
std::int32_t ReadSettingsDir(char** names, std::int32_t max);
std::int32_t SwitchToMenuSettingList(void);
void UISaveSettings(std::uint32_t choice);
void SelectGLVert(void);
void SelectGLHor(void);
void SetGLVer(std::int32_t v);
void SetGLHor(std::int32_t h);
std::int32_t GetGLVer(void);
std::int32_t GetGLHor(void);
void SelectChannel(void);
std::int32_t TuneATSC(std::int32_t channel);
void SelectErrorServices(void);
// The error-statistics screen's user procedure (the library's type of that
// procedure holds the plain name).
void MenuErrorServiceUserProc(int state);
void FreeErrServPixmap(void);
// Shutdown: stops the statistics sampler if the screen's start forked it.
void StopStartedErrorServices(void);
void SelectStopRVP(void);

// --- Main menu ------------------------------------------------------------
extern std::uint8_t menuPanelInitialized;
extern std::uint8_t uiMenuDisplay;
extern std::uint8_t bUICCalled;
extern std::uint8_t bFirstTime;

void UIMenu(void);
ErrCode InitMenuPixMaps(void);
void SetParams(std::int32_t item);
// Frees the main-menu pixmap (menu shutdown).
void FreeMenuPixMaps(void);

}  // extern "C"
