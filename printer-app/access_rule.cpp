#include "printer-app/access_rule.hpp"

namespace inkless::app {

Verdict verdict_for(Caller caller, Deed deed) {
    // PAPPL's own check lets this machine do anything unless an auth service asks for a login.
    if (caller.from_this_machine) return Verdict::pappl_decides;
    switch (deed) {
        case Deed::print:
        case Deed::own_job:
            return Verdict::allowed;
        case Deed::others_job:
        case Deed::administer:
            break;
    }
    return caller.auth_service ? Verdict::pappl_decides : Verdict::refused;
}

Deed deed_of(ipp_op_t op, bool own_job) {
    switch (op) {
        case IPP_OP_PRINT_JOB:
        case IPP_OP_VALIDATE_JOB:
        case IPP_OP_CREATE_JOB:
        case IPP_OP_GET_JOBS:
        case IPP_OP_GET_JOB_ATTRIBUTES:
        case IPP_OP_GET_PRINTER_ATTRIBUTES:
        case IPP_OP_IDENTIFY_PRINTER:
            return Deed::print;
        case IPP_OP_SEND_DOCUMENT:
        case IPP_OP_CLOSE_JOB:
        case IPP_OP_CANCEL_JOB:
        case IPP_OP_HOLD_JOB:
        case IPP_OP_RELEASE_JOB:
        case IPP_OP_SET_JOB_ATTRIBUTES:
            return own_job ? Deed::own_job : Deed::others_job;
        default:
            return Deed::administer;
    }
}

}  // namespace inkless::app
