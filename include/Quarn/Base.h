// Quarn.Base: identities, identity collections, identified objects and the
// type-information table, in one include. See the subsystem headers for what
// each promises and how threads may use it.

#ifndef QUARN_BASE_H_
#define QUARN_BASE_H_

#include "Quarn/Collections.h"
#include "Quarn/KeyForms.h"
#include "Quarn/Identities.h"
#include "Quarn/IdentityText.h"
#include "Quarn/Objects.h"
#include "Quarn/Version.h"

#endif  // QUARN_BASE_H_
