// Whether the process runs with root's rights (reading drives and S.M.A.R.T. data needs them).
#pragma once

bool hasRootRights();
