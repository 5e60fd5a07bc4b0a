// The region algebra: sets of tagged rectangles stored as bands of
// rectangle lists, with the basic add/remove operations, simplification,
// the operations between two regions, iteration and queries. The nodes come
// from the shared pools of QVRegionPool.
#pragma once

#include <cstdint>

#include "QVRegionPool.h"
#include "qv_errors.h"
#include "qv_rect.h"

extern "C" {

#define QVREGION_DEFAULT_TAG 0xFFFFu
#define QVREGION_FLAT_TAG 0xFFFFFFFFu

// Region life.
QVRegion* NewQVRegion(void);
QVRegion* NewQVRegionFromRect(const QV_RECT* rect, uint32_t tag);
ErrCode CopyQVRegion(const QVRegion* src, QVRegion** pDst);
void DeleteQVRegion(QVRegion** pRegion);
// MakeQVRegionEmpty and QVRegionIsEmpty live with the pools.

// The two basic operations; src and dst may be the same region.
ErrCode UnionRectWithQVRegion(const QV_RECT* rect, uint32_t tag, QVRegion* src, QVRegion* dst);
ErrCode RemoveRectFromQVRegion(const QV_RECT* rect, uint32_t tag, QVRegion* src, QVRegion* dst);

// Tags and simplification.
void SetTagToValue(QVRegion* region, uint32_t tag);
void setTagtodefault(QVRegion* region);
void FlattenQVRegion(QVRegion* region);
void SimplifyQVRegion(QVRegion* region);
void SimplifyQVRegionAlways(QVRegion* region);
void SimplifyQVRegionAlwaysWithGaps(QVRegion* region, uint32_t hGap, uint32_t vGap);

// List helpers of the module; the region's caches supply and receive nodes.
RectList* NewRectList(QVRegion* region, const QV_RECT* rect, uint32_t tag);
void DeleteRectList(QVRegion* region, RectList** pHead);
ErrCode CopyRectList(QVRegion* region, const RectList* src, RectList** pDst);
LOL* NewLOL(QVRegion* region, const QV_RECT* rect, uint32_t tag);
void DeleteLOL(QVRegion* region, LOL** pHead);
ErrCode CopyLOL(QVRegion* region, const LOL* src, LOL** pDst);
uint8_t EqRectList(const RectList* a, const RectList* b, uint8_t full);
ErrCode BreakRectList(QVRegion* region, LOL* band, int32_t y);
void MergeHorizontal(QVRegion* region);
void MergeHorizontalWithGaps(QVRegion* region, uint32_t gap);
void MergeVertical(QVRegion* region);
void MergeVerticalWithGaps(QVRegion* region, uint32_t gap);

// Operations between regions: the destination comes last and may be an
// operand.
ErrCode UnionQVRegionWithQVRegion(QVRegion* a, QVRegion* b, QVRegion* dst);
ErrCode RemoveQVRegionFromQVRegion(QVRegion* regionToBeRemoved, QVRegion* from, QVRegion* dst);
ErrCode IntersectQVRegionWithQVRegion(QVRegion* a, QVRegion* b, QVRegion* dst);
ErrCode IntersectRectWithQVRegion(const QV_RECT* rect, uint32_t tag, QVRegion* src, QVRegion* dst);
ErrCode FlatIntersectQVRegionWithQVRegion(QVRegion* a, QVRegion* b, QVRegion* dst);
uint8_t QVRegionEqual(QVRegion* a, QVRegion* b);

// Iteration: the callback reads `rect` during the call; its result is unused.
typedef int32_t (*QVRegionIterateProc)(const QV_RECT* rect, uint32_t tag, int32_t userArg);
void IterateQVRegion(QVRegion* region, QVRegionIterateProc callback, int32_t userArg, uint8_t merge);
uint8_t IsMergedAlready(const RectList* rect, const RectList** pCursor);

// Queries: they read the pieces as stored, without simplifying.
int32_t QVRegionArea(const QVRegion* region, uint32_t tagMask);
uint8_t IsPointInQVRegion(const QVRegion* region, uint32_t tagMask, int32_t x, int32_t y);
uint32_t NumRectsInQVRegion(const QVRegion* region, uint32_t tagMask);
void GetNthRectInQVRegion(const QVRegion* region, uint32_t tagMask, uint32_t n, QV_RECT* pRect);
uint8_t IntersectEdgeWithQVRegion(const QVRegion* region, uint32_t tag, QV_RECT line, QV_RECT* pRes);
uint8_t CheckQVRegionContent(const QVRegion* region);

}  // extern "C"
