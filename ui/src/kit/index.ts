// The theme's variables are declared by the page itself (ui/index.html).
import "./kit.css";

export { Button } from "./Button";
export type { ButtonProps } from "./Button";
export { ZarnConfirmProvider, useConfirm } from "./ConfirmProvider";
export type { ConfirmRequest } from "./ConfirmProvider";
export { GrowingTextArea, Input, Select, Switch } from "./controls";
export type { SelectOption } from "./controls";
export { Field } from "./Field";
export { Disclosure, NavItem, NumberedSection, PageHeader, SettingRow, StatusTag } from "./layout";
export { Modal } from "./Modal";
